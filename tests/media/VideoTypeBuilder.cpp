/*
 * Builds the format blocks and media types the tests work with, from a plain description of their
 * fields. A block starts as one zeroed MPEG2VIDEOINFO, the bitmap header is laid over it at the
 * offset its format type calls for, and the result is cut to that type's size. MakeVideoType wraps
 * such a block in a GuardedMediaType, while MakeFilledType skips the layout and repeats one byte.
 */
#include "media/VideoTypeBuilder.h"

#include <dvdmedia.h>

#include <cstring>

#include "common/Guids.h"

namespace {

ULONG NaturalSize(const GUID& formatType) {
    if (IsEqualGUID(formatType, FORMAT_VideoInfo2)) {
        return sizeof(VIDEOINFOHEADER2);
    }
    if (IsEqualGUID(formatType, FORMAT_MPEG2Video)) {
        return sizeof(MPEG2VIDEOINFO);
    }
    if (IsEqualGUID(formatType, FORMAT_MPEGVideo)) {
        return 104;
    }
    if (IsEqualGUID(formatType, FORMAT_QGRYVideoInfo)) {
        return 144;
    }
    // FORMAT_VideoInfo and any format type not listed above share this size.
    return sizeof(VIDEOINFOHEADER);
}

} // namespace

ULONG HeaderOffset(const GUID& formatType) {
    return IsEqualGUID(formatType, FORMAT_VideoInfo2) || IsEqualGUID(formatType, FORMAT_MPEG2Video)
               ? offsetof(VIDEOINFOHEADER2, bmiHeader)
               : offsetof(VIDEOINFOHEADER, bmiHeader);
}

std::vector<BYTE> BuildVideoBlock(const VideoTypeDesc& desc) {
    MPEG2VIDEOINFO largest = {}; // room for every kind of block
    VIDEOINFOHEADER2& vih2 = largest.hdr;
    vih2.rcSource = desc.source;
    vih2.rcTarget = desc.target;
    vih2.dwBitRate = desc.bitRate;
    vih2.AvgTimePerFrame = desc.frameDuration;
    BITMAPINFOHEADER bmi = {};
    bmi.biSize = desc.headerSize;
    bmi.biWidth = desc.width;
    bmi.biHeight = desc.height;
    bmi.biPlanes = 1;
    bmi.biBitCount = desc.bitCount;
    bmi.biCompression = desc.compression;
    bmi.biSizeImage = desc.sizeImage;
    bmi.biXPelsPerMeter = desc.xPelsPerMeter;
    bmi.biClrUsed = desc.clrUsed;
    // In the shorter layout the bitmap header starts at byte 48 and covers the place of the aspect
    // ratio, so the ratio is stored only when the header starts at 72.
    const bool hasAspect = HeaderOffset(desc.formatType) == offsetof(VIDEOINFOHEADER2, bmiHeader);
    if (hasAspect) {
        vih2.dwPictAspectRatioX = desc.aspectX;
        vih2.dwPictAspectRatioY = desc.aspectY;
    }
    std::vector<BYTE> block(sizeof(largest) + 64);
    std::memcpy(block.data(), &largest, sizeof(largest));
    std::memcpy(block.data() + HeaderOffset(desc.formatType), &bmi, sizeof(bmi));
    block.resize(NaturalSize(desc.formatType));
    block.insert(block.end(), desc.tail.begin(), desc.tail.end());
    // The sum is signed so that a negative change shrinks the block: 88 bytes with -8 become 80.
    // It must not fall below zero, and a cut takes bytes of the tail first.
    block.resize(static_cast<size_t>(static_cast<LONG>(block.size()) + desc.blockSizeChange));
    return block;
}

std::unique_ptr<GuardedMediaType> MakeVideoType(const VideoTypeDesc& desc) {
    auto type = std::make_unique<GuardedMediaType>(desc.majorType, desc.subtype, desc.formatType,
                                                   BuildVideoBlock(desc));
    type->Type().bFixedSizeSamples = desc.fixedSizeSamples;
    type->Type().lSampleSize = desc.sampleSize;
    return type;
}

std::unique_ptr<GuardedMediaType> MakeFilledType(const GUID& majorType, const GUID& subtype,
                                                 const GUID& formatType, ULONG size, BYTE fill) {
    return std::make_unique<GuardedMediaType>(majorType, subtype, formatType,
                                              std::vector<BYTE>(size, fill));
}

std::vector<BYTE> GrayRamp(ULONG count) {
    std::vector<BYTE> palette;
    for (ULONG i = 0; i < count; ++i) {
        // Spreads the levels over 0 to 255: 16 entries step by 17. A single entry gets 0, which
        // avoids dividing by zero.
        const BYTE level = static_cast<BYTE>(count > 1 ? i * 255 / (count - 1) : 0);
        palette.insert(palette.end(), {level, level, level, 0});
    }
    return palette;
}
