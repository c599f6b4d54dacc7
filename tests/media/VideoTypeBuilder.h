#pragma once
#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "media/FourCC.h"
#include "media/GuardedMediaType.h"
#include "media/QgryFormat.h"

// A video media type as the tests describe it; defaults to YUY2 720 x 480 in FORMAT_VideoInfo.
struct VideoTypeDesc {
    GUID majorType = MEDIATYPE_Video;
    GUID subtype = FourCCSubtype(MakeFourCC('Y', 'U', 'Y', '2'));
    GUID formatType = FORMAT_VideoInfo;
    BOOL fixedSizeSamples = FALSE;
    ULONG sampleSize = 0;
    RECT source = {};
    RECT target = {};
    DWORD bitRate = 0;
    REFERENCE_TIME frameDuration = 333333;
    DWORD aspectX = 4; // FORMAT_VideoInfo2 and FORMAT_MPEG2Video only
    DWORD aspectY = 3;
    DWORD headerSize = sizeof(BITMAPINFOHEADER);
    LONG width = 720;
    LONG height = 480;
    WORD bitCount = 16;
    DWORD compression = MakeFourCC('Y', 'U', 'Y', '2');
    DWORD sizeImage = 691200;
    LONG xPelsPerMeter = 0;
    DWORD clrUsed = 0;
    std::vector<BYTE> tail;   // appended after the block's own structure
    LONG blockSizeChange = 0; // added to the block's natural size (truncates or pads with 0)
};

// Offset of the bitmap header in a block of this format type.
ULONG HeaderOffset(const GUID& formatType);

std::vector<BYTE> BuildVideoBlock(const VideoTypeDesc& desc);
std::unique_ptr<GuardedMediaType> MakeVideoType(const VideoTypeDesc& desc);

// A block of exactly this size, filled with the given byte.
std::unique_ptr<GuardedMediaType> MakeFilledType(const GUID& majorType, const GUID& subtype,
                                                 const GUID& formatType, ULONG size, BYTE fill);

// Palette entries as stored in a format block.
std::vector<BYTE> GrayRamp(ULONG count);
