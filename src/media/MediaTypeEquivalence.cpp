/*
 * Decides whether two media types are equal, first by their bytes and then by the picture they
 * describe. AreMediaTypesEqual requires the same major type and subtype, compares the format
 * blocks bytewise where their sizes allow it, and otherwise leaves the answer to
 * AreVideoTypesEquivalent. That function reduces both blocks to VideoInfoFields through
 * GetVideoInfoFields, which finds sizes and offsets in the table of video-info kinds, so blocks of
 * different kinds can be compared field by field. Format types outside the table can only be equal
 * bytewise.
 */
#include "media/MediaTypeEquivalence.h"

#include <dshow.h>
#include <dvdmedia.h>

#include <cstddef>
#include <cstring>

#include "common/Guids.h"
#include "media/FormatBlock.h"
#include "media/FourCC.h"
#include "media/QgryFormat.h"
#include "media/VideoInfoLayout.h"

namespace {

// Subtypes whose picture is the same whichever way up the bitmap is stored.
const DWORD kOrientationFreeFourCCs[5] = {
    MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('U', 'Y', 'V', 'Y'), MakeFourCC('Y', 'V', '1', '2'),
    MakeFourCC('I', '4', '2', '0'), MakeFourCC('N', 'V', '1', '2'),
};

// A frame duration of 0 means "unknown"; compare it as 30 frames per second.
constexpr REFERENCE_TIME kDefaultFrameDuration = 333333;

// Largest bitmap header extension of the grey-scale format that is compared.
constexpr DWORD kMaxQgryHeaderSize = 84;

// What is needed to read one kind of block. minimumSize must cover the bitmap header and the other
// fields that GetVideoInfoFields reads, because the size check is made once, against this value.
struct VideoInfoKind {
    const GUID* formatType;
    ULONG minimumSize;
    ULONG headerOffset;
    bool hasPictureAspect;
};

// The bitmap header lies at offset 48 in the kinds built on VIDEOINFOHEADER and at 72 in those
// built on VIDEOINFOHEADER2. A new kind must also start with the fields checked in
// VideoInfoLayout.h.
const VideoInfoKind kVideoInfoKinds[] = {
    {&FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), offsetof(VIDEOINFOHEADER, bmiHeader), false},
    {&FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO), offsetof(MPEG1VIDEOINFO, hdr.bmiHeader), false},
    {&FORMAT_QGRYVideoInfo, kQgryVideoInfoMinimumSize, offsetof(VIDEOINFOHEADER, bmiHeader), false},
    {&FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), offsetof(VIDEOINFOHEADER2, bmiHeader), true},
    {&FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO), offsetof(MPEG2VIDEOINFO, hdr.bmiHeader), true},
};
// The blocks are read as raw bytes at these structures' offsets, so a changed structure packing
// has to stop the build.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && sizeof(VIDEOINFOHEADER2) == 112 &&
                  sizeof(MPEG2VIDEOINFO) == 136 && sizeof(MPEG1VIDEOINFO) == 104,
              "format block sizes");

const VideoInfoKind* FindVideoInfoKind(const GUID& formatType) {
    for (const VideoInfoKind& kind : kVideoInfoKinds) {
        if (IsEqualGUID(formatType, *kind.formatType)) {
            return &kind;
        }
    }
    return nullptr;
}

bool IsOrientationFree(DWORD compression) {
    for (DWORD fourcc : kOrientationFreeFourCCs) {
        if (compression == fourcc) {
            return true;
        }
    }
    return false;
}

// Identical headers pass at once. Otherwise only size, depth, compression and orientation count,
// while fields such as biSizeImage may differ. YUY2 at 320 x 240 equals YUY2 at 320 x -240, but
// for RGB the sign matters, as it says which row comes first.
bool HeadersDescribeSamePicture(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    if (std::memcmp(&a, &b, sizeof(a)) == 0) {
        return true;
    }
    return a.biWidth == b.biWidth &&
           UnsignedMagnitude(a.biHeight) == UnsignedMagnitude(b.biHeight) &&
           a.biBitCount == b.biBitCount && a.biCompression == b.biCompression &&
           (a.biHeight == b.biHeight || IsOrientationFree(a.biCompression));
}

// The grey-scale header carries fields after the 40 standard bytes; they must match too.
// A block too short to hold A's extension on either side is not equivalent.
bool QgryExtensionsEqual(const AM_MEDIA_TYPE& a, const VideoInfoFields& fa, const AM_MEDIA_TYPE& b,
                         const VideoInfoFields& fb) {
    if (fa.header.biCompression != FOURCC_QGRY || fa.header.biSize <= sizeof(BITMAPINFOHEADER)) {
        return true;
    }
    // A biSize of 56 compares 16 bytes and one of 100 is capped at 84, which gives 44. The early
    // return above ensures that biSize exceeds 40 here, so the subtraction cannot wrap.
    const DWORD end = fa.header.biSize < kMaxQgryHeaderSize ? fa.header.biSize : kMaxQgryHeaderSize;
    const ULONG length = end - static_cast<ULONG>(sizeof(BITMAPINFOHEADER));
    // Each side uses its own header offset, because the two blocks may be of different kinds.
    const BYTE* extensionA = FormatBlock(a).At(fa.headerOffset + sizeof(BITMAPINFOHEADER), length);
    const BYTE* extensionB = FormatBlock(b).At(fb.headerOffset + sizeof(BITMAPINFOHEADER), length);
    return extensionA != nullptr && extensionB != nullptr &&
           std::memcmp(extensionA, extensionB, length) == 0;
}

// Allows a difference of one unit of 100 ns for rounding: 333333 equals 333334 but not 333335, and
// 0 equals 333334. Equality is therefore not transitive. Subtracting the smaller from the larger
// as unsigned values avoids signed overflow for extreme durations.
bool FrameDurationsEqual(REFERENCE_TIME a, REFERENCE_TIME b) {
    const REFERENCE_TIME ta = a == 0 ? kDefaultFrameDuration : a;
    const REFERENCE_TIME tb = b == 0 ? kDefaultFrameDuration : b;
    const ULONGLONG ua = static_cast<ULONGLONG>(ta);
    const ULONGLONG ub = static_cast<ULONGLONG>(tb);
    return (ta <= tb ? ub - ua : ua - ub) <= 1;
}

// Smallest block that two differently sized blocks of one format type must both reach;
// 0 when such blocks are never compared.
ULONG MinimumSizeForComparison(const AM_MEDIA_TYPE& a) {
    if (IsEqualGUID(a.formattype, FORMAT_VideoInfo)) {
        DWORD compression = 0;
        DWORD headerSize = 0;
        const FormatBlock block(a);
        if (block.Size() >= sizeof(VIDEOINFOHEADER) &&
            block.Read(offsetof(VIDEOINFOHEADER, bmiHeader.biCompression), &compression) &&
            compression == FOURCC_QGRY &&
            block.Read(offsetof(VIDEOINFOHEADER, bmiHeader.biSize), &headerSize)) {
            return headerSize;
        }
        return sizeof(VIDEOINFOHEADER);
    }
    if (IsEqualGUID(a.formattype, FORMAT_VideoInfo2)) {
        return sizeof(VIDEOINFOHEADER2);
    }
    if (IsEqualGUID(a.formattype, FORMAT_QGRYVideoInfo)) {
        return kQgryVideoInfoMinimumSize;
    }
    // MPEG blocks end up here, so two of them with the same format type but different sizes are
    // unequal without a look at their fields.
    return 0;
}

} // namespace

bool IsVideoInfoFormatType(const GUID& formatType) {
    return FindVideoInfoKind(formatType) != nullptr;
}

// On failure the output is left untouched, so callers must test the result before using it.
bool GetVideoInfoFields(const AM_MEDIA_TYPE& mt, VideoInfoFields* fields) {
    const VideoInfoKind* kind = FindVideoInfoKind(mt.formattype);
    const FormatBlock block(mt);
    if (kind == nullptr || fields == nullptr || block.Size() < kind->minimumSize) {
        return false;
    }
    // The fields all five kinds share, at the same offsets (VideoInfoLayout.h).
    VIDEOINFOHEADER2 start = {};
    // The results are not checked because the size test above already covers these offsets.
    // VIDEOINFOHEADER2 only supplies the offsets here; the block may be of another kind.
    block.Read(offsetof(VIDEOINFOHEADER2, rcSource), &start.rcSource);
    block.Read(offsetof(VIDEOINFOHEADER2, rcTarget), &start.rcTarget);
    block.Read(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame), &start.AvgTimePerFrame);
    fields->rcSource = start.rcSource;
    fields->rcTarget = start.rcTarget;
    fields->avgTimePerFrame = start.AvgTimePerFrame;
    fields->headerOffset = kind->headerOffset;
    block.Read(kind->headerOffset, &fields->header);
    if (kind->hasPictureAspect) {
        block.Read(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX), &fields->aspectX);
        block.Read(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioY), &fields->aspectY);
    } else {
        // Without a stored ratio, square pixels are assumed: a 720 x 576 bitmap gives 720:576,
        // which matches a stored 5:4.
        fields->aspectX = static_cast<DWORD>(fields->header.biWidth);
        fields->aspectY = UnsignedMagnitude(fields->header.biHeight);
    }
    return true;
}

// A right or bottom edge of 0 stands for the full extent. With a 640 x -480 header, (0,0,0,0) and
// (0,0,640,480) are equivalent, but (0,0,320,480) matches only itself.
bool RectsEquivalent(const RECT& r1, const RECT& r2, const BITMAPINFOHEADER& header) {
    if (EqualRect(&r1, &r2)) {
        return true;
    }
    const auto wholeFrame = [&header](const RECT& r) {
        return r.left == 0 && r.top == 0 && (r.right == 0 || r.right == header.biWidth) &&
               (r.bottom == 0 ||
                static_cast<DWORD>(r.bottom) == UnsignedMagnitude(header.biHeight));
    };
    return wholeFrame(r1) && wholeFrame(r2);
}

bool AreVideoTypesEquivalent(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    VideoInfoFields fa;
    VideoInfoFields fb;
    if (!GetVideoInfoFields(a, &fa) || !GetVideoInfoFields(b, &fb)) {
        return false;
    }
    // Cross-multiplying compares ratios without division: 4:3 equals 640:480 because both products
    // are 1920. The 64-bit products cannot overflow, and 0:0 matches any ratio.
    if (static_cast<ULONGLONG>(fa.aspectX) * fb.aspectY !=
        static_cast<ULONGLONG>(fb.aspectX) * fa.aspectY) {
        return false;
    }
    // The order matters: once the headers agree in width and height, the header of the first type
    // can serve to judge the rectangles of both.
    return HeadersDescribeSamePicture(fa.header, fb.header) && QgryExtensionsEqual(a, fa, b, fb) &&
           FrameDurationsEqual(fa.avgTimePerFrame, fb.avgTimePerFrame) &&
           RectsEquivalent(fa.rcSource, fb.rcSource, fa.header) &&
           RectsEquivalent(fa.rcTarget, fb.rcTarget, fa.header);
}

bool AreMediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (!IsEqualGUID(a.majortype, b.majortype) || !IsEqualGUID(a.subtype, b.subtype)) {
        return false;
    }
    if (!IsEqualGUID(a.formattype, b.formattype)) {
        return IsVideoInfoFormatType(a.formattype) && IsVideoInfoFormatType(b.formattype) &&
               AreVideoTypesEquivalent(a, b);
    }
    ULONG compared = a.cbFormat;
    if (a.cbFormat != b.cbFormat) {
        // An empty block never equals a filled one, and only video types may differ in block size.
        if (a.cbFormat == 0 || b.cbFormat == 0 || !IsEqualGUID(a.majortype, MEDIATYPE_Video)) {
            return false;
        }
        const ULONG minimum = MinimumSizeForComparison(a);
        if (minimum == 0 || a.cbFormat < minimum || b.cbFormat < minimum) {
            return false;
        }
        // Only the common length is compared, so extra bytes at the end of the longer block do not
        // count when the rest matches.
        compared = a.cbFormat < b.cbFormat ? a.cbFormat : b.cbFormat;
    } else if (a.cbFormat == 0) {
        // Two empty blocks are equal, whatever their pointers hold.
        return true;
    }
    // A size without a block cannot be compared, so this is unequal even if both pointers are
    // null.
    if (a.pbFormat == nullptr || b.pbFormat == nullptr) {
        return false;
    }
    if (std::memcmp(a.pbFormat, b.pbFormat, compared) == 0) {
        return true;
    }
    // The bytes differ, but the picture may not. For format types outside the table, such as
    // audio, this returns false.
    return AreVideoTypesEquivalent(a, b);
}
