#pragma once

// Classification of an uncompressed video subtype. The numbering is also the numbering of the
// pixel-format conversion table, so the values never change.
enum VideoFormatCode : long {
    VIDEO_FORMAT_RGB32 = 0,
    VIDEO_FORMAT_ARGB32 = 1,
    VIDEO_FORMAT_RGB24 = 2,
    VIDEO_FORMAT_RGB565 = 3,
    VIDEO_FORMAT_RGB555 = 4,
    VIDEO_FORMAT_GRAY8 = 5, // RGB8 with a grey-ramp palette
    VIDEO_FORMAT_RGB8 = 6,
    VIDEO_FORMAT_GRAY4 = 7,
    VIDEO_FORMAT_RGB4 = 8,
    VIDEO_FORMAT_GRAY1 = 9,
    VIDEO_FORMAT_RGB1 = 10,
    VIDEO_FORMAT_QGRY12 = 11,
    VIDEO_FORMAT_QGRY16 = 12,
    VIDEO_FORMAT_YUY2 = 13,
    VIDEO_FORMAT_UYVY = 14,
    VIDEO_FORMAT_YV12 = 15,
    VIDEO_FORMAT_YVYU = 16,
    VIDEO_FORMAT_IYU2 = 17,
    VIDEO_FORMAT_IYU1 = 18,
    VIDEO_FORMAT_Y41P = 19,
    VIDEO_FORMAT_YVU9 = 20,
    VIDEO_FORMAT_IY41 = 21,
    VIDEO_FORMAT_IUYV = 22,
    VIDEO_FORMAT_I420 = 23,
    VIDEO_FORMAT_IYUV = 24,
    VIDEO_FORMAT_V210 = 25,
    VIDEO_FORMAT_NV12 = 26,
    VIDEO_FORMAT_Y800 = 27,
    VIDEO_FORMAT_P010 = 28,
    VIDEO_FORMAT_UNKNOWN = 29, // any other subtype, or a failed condition
};
static_assert(sizeof(VideoFormatCode) == 4, "a 32-bit enumeration");
