#pragma once
#include <windows.h>
#include <strmif.h>

// Media type equality as the connection logic needs it: two uncompressed video types are also
// equal when they describe the same picture with the same frame duration, whatever the kind or
// size of their format blocks. CMediaType's == and != are built on AreMediaTypesEqual.

// The fields of a video-info format block that describe the picture.
struct VideoInfoFields {
    RECT rcSource;
    RECT rcTarget;
    REFERENCE_TIME avgTimePerFrame;
    DWORD aspectX; // picture aspect ratio, or the bitmap size where the block has none
    DWORD aspectY;
    BITMAPINFOHEADER header;
    ULONG headerOffset; // where the bitmap header lies in the block
};

bool AreMediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// True for FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEG2Video, FORMAT_MPEGVideo and
// FORMAT_QGRYVideoInfo.
bool IsVideoInfoFormatType(const GUID& formatType);

// Fails when the format type is not a video-info type or the block is below its minimum size.
bool GetVideoInfoFields(const AM_MEDIA_TYPE& mt, VideoInfoFields* fields);

bool AreVideoTypesEquivalent(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// Equal rectangles, or two rectangles that each stand for the whole frame of the header.
bool RectsEquivalent(const RECT& r1, const RECT& r2, const BITMAPINFOHEADER& header);
