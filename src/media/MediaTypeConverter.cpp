/*
 * Decides whether a video media type describes a frame the filter can take, and how many bytes
 * that frame needs. Constant tables tell where each format block keeps its bitmap header and map a
 * VideoFormatCode to depth, planarity and alignment. IsValidInputMediaType ties the functions
 * together: it normalizes the header, classifies the subtype, derives the visible geometry,
 * computes the bytes required and compares them with what GetMediaTypeSize finds. Bitmap headers
 * are copied out of the block before their fields are used, because the block may be unaligned. No
 * state is kept between calls.
 */
#include "media/MediaTypeConverter.h"

#include <dshow.h>
#include <dvdmedia.h>

#include <cstddef>
#include <cstring>

#include "common/Guids.h"
#include "diag/Trace.h"
#include "media/FormatBlock.h"
#include "media/FourCC.h"
#include "media/MediaTypeDescription.h"
#include "media/QgryFormat.h"
#include "media/VideoInfoLayout.h"
#include "platform/ResultMacros.h"

namespace {

constexpr ULONG kVideoInfoHeaderOffset = offsetof(VIDEOINFOHEADER, bmiHeader);
constexpr ULONG kVideoInfo2HeaderOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);
// MPEG blocks count from the end of their fixed part, without the sequence header.
constexpr ULONG kMpeg2HeaderMinimumSize = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
constexpr ULONG kMpeg1HeaderMinimumSize = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
// The readers below copy fields at these offsets, so a packing change that moved a member stops
// the build here instead of yielding wrong values at run time.
static_assert(kVideoInfoHeaderOffset == 48 && kVideoInfo2HeaderOffset == 72 &&
                  offsetof(MPEG2VIDEOINFO, hdr.bmiHeader) == 72 && kMpeg2HeaderMinimumSize == 132 &&
                  kMpeg1HeaderMinimumSize == 96,
              "format block layouts");

// Where each video format block keeps its bitmap header, and how much of the block each
// reader needs; 0 where a reader does not take that format.
struct VideoBlockLayout {
    const GUID* formatType;
    ULONG headerOffset;
    // GetBitmapInfoHeader: the header itself.
    ULONG headerMinimumSize;
    // NormalizeVideoHeader: the whole fixed part.
    ULONG normalizeMinimumSize;
    // GetVideoGeometry: the whole fixed part; the grey-scale block only its
    // VIDEOINFOHEADER part, where its header sits too.
    ULONG geometryMinimumSize;
};

// FORMAT_MPEGVideo has a header minimum only: GetMediaTypeSize can still size such a type through
// GetBitmapInfoHeader, but NormalizeVideoHeader refuses it, and with it IsValidInputMediaType. A
// new row needs all three minimum sizes, since each reader tests its own column.
const VideoBlockLayout kVideoBlockLayouts[] = {
    {&FORMAT_VideoInfo, kVideoInfoHeaderOffset, sizeof(VIDEOINFOHEADER), sizeof(VIDEOINFOHEADER),
     sizeof(VIDEOINFOHEADER)},
    {&FORMAT_VideoInfo2, kVideoInfo2HeaderOffset, sizeof(VIDEOINFOHEADER2),
     sizeof(VIDEOINFOHEADER2), sizeof(VIDEOINFOHEADER2)},
    {&FORMAT_MPEG2Video, kVideoInfo2HeaderOffset, kMpeg2HeaderMinimumSize, sizeof(MPEG2VIDEOINFO),
     sizeof(MPEG2VIDEOINFO)},
    {&FORMAT_MPEGVideo, kVideoInfoHeaderOffset, kMpeg1HeaderMinimumSize, 0, 0},
    {&FORMAT_QGRYVideoInfo, kVideoInfoHeaderOffset, kQgryVideoInfoMinimumSize,
     kQgryVideoInfoMinimumSize, sizeof(VIDEOINFOHEADER)},
};

// The result points into the constant table, so it stays valid for the life of the program.
// Callers must handle nullptr, which stands for a format type without a row.
const VideoBlockLayout* FindVideoBlockLayout(REFGUID formatType) {
    for (const VideoBlockLayout& layout : kVideoBlockLayouts) {
        if (IsEqualGUID(formatType, *layout.formatType)) {
            return &layout;
        }
    }
    return nullptr;
}

struct FormatRow {
    VideoFormatLayout layout;
    VideoFormatAlignment alignment;
};

// Indexed by VideoFormatCode 0 to 28.
const FormatRow kFormatRows[] = {
    {{32, BI_RGB, false}, {1, 1}},                         // RGB32
    {{32, BI_RGB, false}, {1, 1}},                         // ARGB32
    {{24, BI_RGB, false}, {1, 1}},                         // RGB24
    {{16, BI_BITFIELDS, false}, {1, 1}},                   // RGB565
    {{16, BI_BITFIELDS, false}, {1, 1}},                   // RGB555
    {{8, BI_RGB, false}, {1, 1}},                          // grey RGB8
    {{8, BI_RGB, false}, {1, 1}},                          // RGB8
    {{4, BI_RGB, false}, {1, 1}},                          // grey RGB4
    {{4, BI_RGB, false}, {1, 1}},                          // RGB4
    {{1, BI_RGB, false}, {1, 1}},                          // grey RGB1
    {{1, BI_RGB, false}, {1, 1}},                          // RGB1
    {{12, FOURCC_QGRY, false}, {1, 1}},                    // QGRY 12
    {{16, FOURCC_QGRY, false}, {1, 1}},                    // QGRY 16
    {{16, MakeFourCC('Y', 'U', 'Y', '2'), false}, {2, 1}}, // YUY2
    {{16, MakeFourCC('U', 'Y', 'V', 'Y'), false}, {2, 1}}, // UYVY
    {{12, MakeFourCC('Y', 'V', '1', '2'), true}, {2, 2}},  // YV12
    {{16, MakeFourCC('Y', 'V', 'Y', 'U'), false}, {2, 1}}, // YVYU
    {{24, MakeFourCC('I', 'Y', 'U', '2'), false}, {1, 1}}, // IYU2
    {{12, MakeFourCC('I', 'Y', 'U', '1'), false}, {4, 1}}, // IYU1
    {{12, MakeFourCC('Y', '4', '1', 'P'), false}, {8, 1}}, // Y41P
    {{9, MakeFourCC('Y', 'V', 'U', '9'), true}, {4, 4}},   // YVU9
    {{12, MakeFourCC('I', 'Y', '4', '1'), false}, {8, 1}}, // IY41
    {{16, MakeFourCC('I', 'U', 'Y', 'V'), false}, {2, 1}}, // IUYV
    {{12, MakeFourCC('I', '4', '2', '0'), true}, {2, 2}},  // I420
    {{12, MakeFourCC('I', 'Y', 'U', 'V'), true}, {2, 2}},  // IYUV
    {{22, MakeFourCC('V', '2', '1', '0'), false}, {6, 1}}, // V210 and v210
    {{12, MakeFourCC('N', 'V', '1', '2'), true}, {2, 2}},  // NV12
    {{8, BI_RGB, false}, {1, 1}},                          // Y800
    {{24, MakeFourCC('P', '0', '1', '0'), true}, {2, 2}},  // P010
};
// FindFormatRow indexes the table directly by code, so a code added to the enumeration without a
// row, or a row without a code, must not build. The check covers the count only; the order of the
// rows has to be kept by hand.
static_assert(sizeof(kFormatRows) / sizeof(kFormatRows[0]) == VIDEO_FORMAT_UNKNOWN,
              "one row per code");

// The range check also turns away VIDEO_FORMAT_UNKNOWN, which equals the row count and would index
// one past the end.
const FormatRow* FindFormatRow(VideoFormatCode code) {
    if (code < 0 || code >= VIDEO_FORMAT_UNKNOWN) {
        return nullptr;
    }
    return &kFormatRows[code];
}

// Subtypes classified without a look into the format block, in the order they are compared.
struct SubtypeCode {
    const GUID* subtype;
    VideoFormatCode code;
};

// These subtypes are settled by the GUID alone. RGB32 and ARGB32 share one row layout but keep
// separate codes.
const SubtypeCode kRgbSubtypes[] = {
    {&MEDIASUBTYPE_RGB32, VIDEO_FORMAT_RGB32},   {&MEDIASUBTYPE_ARGB32, VIDEO_FORMAT_ARGB32},
    {&MEDIASUBTYPE_RGB24, VIDEO_FORMAT_RGB24},   {&MEDIASUBTYPE_RGB565, VIDEO_FORMAT_RGB565},
    {&MEDIASUBTYPE_RGB555, VIDEO_FORMAT_RGB555},
};

struct FourCCCode {
    DWORD fourcc;
    VideoFormatCode code;
};

// Compared on the whole GUID, so a subtype that merely starts with one of these codes does not
// match. V210 is listed in both letter cases because the comparison is exact, and both spellings
// lead to one code.
const FourCCCode kFourCCSubtypes[] = {
    {MakeFourCC('Y', 'U', 'Y', '2'), VIDEO_FORMAT_YUY2},
    {MakeFourCC('U', 'Y', 'V', 'Y'), VIDEO_FORMAT_UYVY},
    {MakeFourCC('Y', 'V', '1', '2'), VIDEO_FORMAT_YV12},
    {MakeFourCC('Y', 'V', 'Y', 'U'), VIDEO_FORMAT_YVYU},
    {MakeFourCC('I', 'Y', 'U', '2'), VIDEO_FORMAT_IYU2},
    {MakeFourCC('I', 'Y', 'U', '1'), VIDEO_FORMAT_IYU1},
    {MakeFourCC('Y', '4', '1', 'P'), VIDEO_FORMAT_Y41P},
    {MakeFourCC('Y', 'V', 'U', '9'), VIDEO_FORMAT_YVU9},
    {MakeFourCC('I', 'Y', '4', '1'), VIDEO_FORMAT_IY41},
    {MakeFourCC('I', 'U', 'Y', 'V'), VIDEO_FORMAT_IUYV},
    {MakeFourCC('I', '4', '2', '0'), VIDEO_FORMAT_I420},
    {MakeFourCC('I', 'Y', 'U', 'V'), VIDEO_FORMAT_IYUV},
    {MakeFourCC('V', '2', '1', '0'), VIDEO_FORMAT_V210},
    {MakeFourCC('v', '2', '1', '0'), VIDEO_FORMAT_V210},
    {MakeFourCC('N', 'V', '1', '2'), VIDEO_FORMAT_NV12},
    {MakeFourCC('P', '0', '1', '0'), VIDEO_FORMAT_P010},
    {MakeFourCC('Y', '8', '0', '0'), VIDEO_FORMAT_Y800},
};

// Palettised RGB subtypes: the grey-ramp code and the colour code of each.
struct PaletteSubtype {
    const GUID* subtype;
    VideoFormatCode grayCode;
    VideoFormatCode colorCode;
};

const PaletteSubtype kPaletteSubtypes[] = {
    {&MEDIASUBTYPE_RGB8, VIDEO_FORMAT_GRAY8, VIDEO_FORMAT_RGB8},
    {&MEDIASUBTYPE_RGB4, VIDEO_FORMAT_GRAY4, VIDEO_FORMAT_RGB4},
    {&MEDIASUBTYPE_RGB1, VIDEO_FORMAT_GRAY1, VIDEO_FORMAT_RGB1},
};

// A palette that does not lie wholly inside the block counts as not grey.
bool HasGrayPalette(const AM_MEDIA_TYPE& mt) {
    const FormatBlock block(mt);
    const ULONG headerOffset = IsEqualGUID(mt.formattype, FORMAT_VideoInfo2)
                                   ? kVideoInfo2HeaderOffset
                                   : kVideoInfoHeaderOffset;
    BITMAPINFOHEADER header;
    if (!block.Read(headerOffset, &header)) {
        return false;
    }
    // A colour count of 0 means the full palette for the depth: 8 bits give 1 << 8 = 256 entries,
    // 4 bits give 16. Above 8 bits the count stays 0, which IsGrayPalette reports as not grey.
    ULONG count = header.biClrUsed;
    if (count == 0) {
        count = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    }
    // The palette follows the header at the distance biSize states, not at
    // sizeof(BITMAPINFOHEADER). Offset and length are widened to 64 bits so that large header
    // values cannot wrap round and appear to fit; At then returns nullptr for a range that leaves
    // the block.
    const ULONGLONG paletteOffset = static_cast<ULONGLONG>(headerOffset) + header.biSize;
    const BYTE* palette = block.At(paletteOffset, static_cast<ULONGLONG>(count) * sizeof(RGBQUAD));
    return CMediaTypeConverter::IsGrayPalette(reinterpret_cast<const RGBQUAD*>(palette), count);
}

// The subtype alone does not tell the two depths apart, so biBitCount decides between them. A
// block that is too short or has another depth yields VIDEO_FORMAT_UNKNOWN, which makes
// IsValidInputMediaType refuse the type.
VideoFormatCode ClassifyQgry(const AM_MEDIA_TYPE& mt) {
    const FormatBlock block(mt);
    BITMAPINFOHEADER header;
    if (block.Size() < sizeof(VIDEOINFOHEADER) || !block.Read(kVideoInfoHeaderOffset, &header)) {
        return VIDEO_FORMAT_UNKNOWN;
    }
    // The header and its colour table must fit in the block.
    const ULONGLONG end = kVideoInfoHeaderOffset + static_cast<ULONGLONG>(header.biSize) +
                          static_cast<ULONGLONG>(header.biClrUsed) * sizeof(RGBQUAD);
    if (end > block.Size()) {
        return VIDEO_FORMAT_UNKNOWN;
    }
    switch (header.biBitCount) {
    case 16:
        return VIDEO_FORMAT_QGRY16;
    case 12:
        return VIDEO_FORMAT_QGRY12;
    default:
        return VIDEO_FORMAT_UNKNOWN;
    }
}

// Each started group of 6 pixels takes 16 bytes, and the row is then padded to a multiple of 128.
// A width of 1280 gives 214 groups, 3424 bytes and a stride of 3456; a width of 1920 gives 320
// groups and 5120 bytes, which needs no padding.
LONGLONG V210Stride(LONGLONG width) {
    return ((width + 5) / 6 * 16 + 127) / 128 * 128;
}

// Codes whose chroma adds half of the luma plane when the dimensions are even. YVU9 is planar too
// but is left out, because its smaller chroma planes are sized by a formula of their own in
// ComputeStrideAndSize.
bool IsPlanarWithChromaPlanes(VideoFormatCode code) {
    switch (code) {
    case VIDEO_FORMAT_YV12:
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_IYUV:
    case VIDEO_FORMAT_NV12:
    case VIDEO_FORMAT_P010:
        return true;
    default:
        return false;
    }
}

// The multiple must not be 0; the alignments in the table and the fallback of GetFormatAlignment
// are at least 1. A value of 0 stays 0, so GetMediaTypeSize can still detect an empty dimension
// after rounding.
ULONGLONG RoundUp(ULONGLONG value, ULONG multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

// Grey means that every entry has equal blue, green and red and lies within 2 of an even ramp from
// 0 to 255. A null or empty palette is not grey, which is how HasGrayPalette passes on a palette
// that does not fit its block.
bool CMediaTypeConverter::IsGrayPalette(const RGBQUAD* entries, ULONG count) {
    if (entries == nullptr || count == 0) {
        return false;
    }
    for (ULONG i = 0; i < count; ++i) {
        const RGBQUAD& entry = entries[i];
        if (entry.rgbBlue != entry.rgbGreen || entry.rgbBlue != entry.rgbRed) {
            return false;
        }
        // A single entry has no ramp, and count - 1 would divide by zero, so only its colour
        // balance counts. For 16 entries, entry 5 is expected at 5 * 255 / 15 = 85, and values
        // from 83 to 87 pass.
        if (count > 1) {
            const LONGLONG ramp = static_cast<LONGLONG>(i) * 255 / (count - 1);
            const LONGLONG difference = entry.rgbBlue - ramp;
            if (difference > 2 || difference < -2) {
                return false;
            }
        }
    }
    return true;
}

// Most subtypes are settled by the GUID. The palettised ones need the colour table and the QGRY
// one needs the bit depth, so only those two groups look into the format block. Callers receive
// VIDEO_FORMAT_UNKNOWN for a subtype found in none of the tables.
VideoFormatCode CMediaTypeConverter::GetVideoFormatCode(const AM_MEDIA_TYPE& mt) {
    for (const SubtypeCode& row : kRgbSubtypes) {
        if (IsEqualGUID(mt.subtype, *row.subtype)) {
            return row.code;
        }
    }
    for (const PaletteSubtype& row : kPaletteSubtypes) {
        if (IsEqualGUID(mt.subtype, *row.subtype)) {
            return HasGrayPalette(mt) ? row.grayCode : row.colorCode;
        }
    }
    if (IsFourCCSubtype(mt.subtype, FOURCC_QGRY)) {
        return ClassifyQgry(mt);
    }
    for (const FourCCCode& row : kFourCCSubtypes) {
        if (IsFourCCSubtype(mt.subtype, row.fourcc)) {
            return row.code;
        }
    }
    return VIDEO_FORMAT_UNKNOWN;
}

// An unknown code gets the neutral alignment of 1 x 1 instead of an error, so GetMediaTypeSize can
// round first and leave the refusal to GetFormatLayout.
VideoFormatAlignment CMediaTypeConverter::GetFormatAlignment(VideoFormatCode code) {
    const FormatRow* row = FindFormatRow(code);
    return row != nullptr ? row->alignment : VideoFormatAlignment{1, 1};
}

HRESULT CMediaTypeConverter::GetFormatLayout(VideoFormatCode code, VideoFormatLayout* layout) {
    const FormatRow* row = FindFormatRow(code);
    // The code is judged before the pointer, so an unknown code returns VFW_E_INVALID_MEDIA_TYPE
    // even when layout is null.
    if (row == nullptr) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    RETURN_HR_IF_NULL(E_POINTER, layout);
    *layout = row->layout;
    return S_OK;
}

// The pointer refers to the caller's format block and is valid only as long as that block is. Copy
// the header out before reading its fields, as GetMediaTypeSize does, because the address may be
// unaligned.
const BITMAPINFOHEADER* CMediaTypeConverter::GetBitmapInfoHeader(const AM_MEDIA_TYPE& mt) {
    const VideoBlockLayout* layout = FindVideoBlockLayout(mt.formattype);
    const FormatBlock block(mt);
    if (layout == nullptr || block.Size() < layout->headerMinimumSize) {
        return nullptr;
    }
    return reinterpret_cast<const BITMAPINFOHEADER*>(
        block.At(layout->headerOffset, sizeof(BITMAPINFOHEADER)));
}

HRESULT CMediaTypeConverter::NormalizeVideoHeader(const AM_MEDIA_TYPE& mt,
                                                  VIDEOINFOHEADER* header) {
    RETURN_HR_IF_NULL(E_POINTER, header);
    const VideoBlockLayout* layout = FindVideoBlockLayout(mt.formattype);
    // An unsupported format type and a short block are told apart: the first returns
    // VFW_E_INVALID_MEDIA_TYPE, the second E_INVALIDARG. IsValidInputMediaType hands both codes on
    // unchanged.
    if (layout == nullptr || layout->normalizeMinimumSize == 0) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    const FormatBlock block(mt);
    // A missing block counts as too small.
    if (block.Size() < layout->normalizeMinimumSize) {
        return E_INVALIDARG;
    }
    // rcSource to AvgTimePerFrame share one layout in all four blocks (VideoInfoLayout.h).
    VIDEOINFOHEADER copy = {};
    // The leading fields are read at their VIDEOINFOHEADER offsets, while the bitmap header comes
    // from the offset in the table, 48 or 72. Everything gathers in a zeroed local, so the
    // caller's header is written only once the checks have passed.
    block.Read(offsetof(VIDEOINFOHEADER, rcSource), &copy.rcSource);
    block.Read(offsetof(VIDEOINFOHEADER, rcTarget), &copy.rcTarget);
    block.Read(offsetof(VIDEOINFOHEADER, dwBitRate), &copy.dwBitRate);
    block.Read(offsetof(VIDEOINFOHEADER, dwBitErrorRate), &copy.dwBitErrorRate);
    block.Read(offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &copy.AvgTimePerFrame);
    block.Read(layout->headerOffset, &copy.bmiHeader);
    *header = copy;
    return S_OK;
}

// Separates what is shown from what is stored: the visible size may be cut down by rcTarget, while
// stride and rows describe the whole bitmap. A 1920 x 1088 bitmap with a 1920 x 1080 target gives
// visibleHeight 1080 and rows 1088.
HRESULT CMediaTypeConverter::GetVideoGeometry(const AM_MEDIA_TYPE& mt, VideoGeometry* geometry) {
    RETURN_HR_IF_NULL(E_POINTER, geometry);
    const VideoBlockLayout* layout = FindVideoBlockLayout(mt.formattype);
    if (layout == nullptr || layout->geometryMinimumSize == 0) {
        return E_INVALIDARG;
    }
    const FormatBlock block(mt);
    RECT target;
    BITMAPINFOHEADER header;
    if (block.Size() < layout->geometryMinimumSize ||
        !block.Read(offsetof(VIDEOINFOHEADER, rcTarget), &target) ||
        !block.Read(layout->headerOffset, &header)) {
        return E_INVALIDARG;
    }
    const LONGLONG width = header.biWidth;
    const LONGLONG height = UnsignedMagnitude(header.biHeight);
    // Only a biHeight of LONG_MIN gets here: its magnitude, 2147483648, does not fit the LONG of
    // visibleHeight.
    if (height > MAXLONG) {
        return E_INVALIDARG;
    }
    // The edges are subtracted in 64 bits, since two extreme LONG values can differ by more than a
    // LONG holds.
    const LONGLONG targetWidth = static_cast<LONGLONG>(target.right) - target.left;
    const LONGLONG targetHeight = static_cast<LONGLONG>(target.bottom) - target.top;
    VideoGeometry result;
    // An empty or inverted target in either direction means the whole bitmap is visible. Otherwise
    // the smaller of target and bitmap wins in each direction, so a target never enlarges the
    // frame.
    if (targetWidth <= 0 || targetHeight <= 0) {
        result.visibleWidth = static_cast<LONG>(width);
        result.visibleHeight = static_cast<LONG>(height);
    } else {
        result.visibleWidth = static_cast<LONG>(targetWidth < width ? targetWidth : width);
        result.visibleHeight = static_cast<LONG>(targetHeight < height ? targetHeight : height);
    }
    result.rows = static_cast<ULONG>(height);
    // The stride follows biCompression here, not the subtype. Planar formats report the stride of
    // the luma plane; P010 doubles it for its two-byte samples.
    switch (header.biCompression) {
    case MakeFourCC('Y', 'V', '1', '2'):
    case MakeFourCC('I', '4', '2', '0'):
    case MakeFourCC('N', 'V', '1', '2'):
    case MakeFourCC('I', 'Y', 'U', 'V'):
    case MakeFourCC('Y', 'V', 'U', '9'):
        result.stride = width;
        break;
    case MakeFourCC('P', '0', '1', '0'):
        result.stride = 2 * width;
        break;
    case MakeFourCC('V', '2', '1', '0'):
    case MakeFourCC('v', '2', '1', '0'):
        result.stride = V210Stride(width);
        break;
    default:
        // Packed rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
        // * 4 gives 16 bytes.
        result.stride = (width * header.biBitCount + 31) / 32 * 4;
        break;
    }
    *geometry = result;
    return S_OK;
}

HRESULT CMediaTypeConverter::ComputeStrideAndSize(VideoFormatCode code, LONG width, LONG height,
                                                  WORD bits, bool planar, ULONG* stride,
                                                  ULONG* size) {
    RETURN_HR_IF_NULL(E_POINTER, stride);
    RETURN_HR_IF_NULL(E_POINTER, size);
    if (width < 0) {
        return E_INVALIDARG;
    }
    LONGLONG rowBytes = 0;
    // P010 is tested before the planar flag, which its table row also sets, because its samples
    // take two bytes. The bits argument matters only in the last branch, so the depths listed for
    // planar formats and V210 do not affect the size.
    if (code == VIDEO_FORMAT_P010) {
        rowBytes = 2LL * width;
    } else if (planar) {
        rowBytes = width;
    } else if (code == VIDEO_FORMAT_V210) {
        rowBytes = V210Stride(width);
    } else {
        rowBytes = (static_cast<LONGLONG>(width) * bits + 31) / 32 * 4;
    }
    // A negative height marks a top-down bitmap and takes as many bytes as the positive one.
    const ULONGLONG rows = UnsignedMagnitude(height);
    const ULONGLONG lumaBytes = rows * static_cast<ULONGLONG>(rowBytes);
    ULONGLONG frameBytes = lumaBytes;
    if (code == VIDEO_FORMAT_YVU9) {
        // Two chroma planes of a sixteenth of the luma plane each.
        frameBytes = (9 * lumaBytes + 7) / 8;
    } else if (IsPlanarWithChromaPlanes(code)) {
        // Two chroma planes of rows / 2 lines each, or one interleaved plane, come to (rows & ~1)
        // half-width lines. For 7 x 5 in I420 the luma is 35 bytes and the chroma 4 * 4 = 16,
        // together 51.
        frameBytes += static_cast<ULONGLONG>((rowBytes + 1) / 2) * (rows & ~1ULL);
    }
    // Both values are held in 64 bits until this test, so they are compared before they are
    // narrowed. The outputs stay untouched when the call fails.
    if (rowBytes > MAXDWORD || frameBytes > MAXDWORD) {
        return E_INVALIDARG;
    }
    *stride = static_cast<ULONG>(rowBytes);
    *size = static_cast<ULONG>(frameBytes);
    return S_OK;
}

// Three sources are tried in order: the fixed sample size, biSizeImage, and finally a size
// computed from the dimensions. The first that is not 0 wins, so a stated size is returned as it
// stands, without comparison with the dimensions.
ULONG CMediaTypeConverter::GetMediaTypeSize(const AM_MEDIA_TYPE& mt) {
    if (mt.bFixedSizeSamples && mt.lSampleSize != 0) {
        return mt.lSampleSize;
    }
    const BITMAPINFOHEADER* place = GetBitmapInfoHeader(mt);
    if (place == nullptr) {
        return 0;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, place, sizeof(header));
    if (header.biSizeImage != 0) {
        return header.biSizeImage;
    }
    const VideoFormatCode code = GetVideoFormatCode(mt);
    const VideoFormatAlignment alignment = GetFormatAlignment(code);
    // A negative width becomes a value above MAXLONG through the DWORD cast and is refused below.
    // Rounding comes before the size calculation because subsampled formats store whole blocks: a
    // YV12 height of 1081 counts as 1082 rows.
    const ULONGLONG width = RoundUp(static_cast<DWORD>(header.biWidth), alignment.xMultiple);
    const ULONGLONG height = RoundUp(UnsignedMagnitude(header.biHeight), alignment.yMultiple);
    VideoFormatLayout layout;
    if (width == 0 || height == 0 || width > MAXLONG || height > MAXLONG ||
        FAILED(GetFormatLayout(code, &layout))) {
        return 0;
    }
    ULONG stride = 0;
    ULONG size = 0;
    if (FAILED(ComputeStrideAndSize(code, static_cast<LONG>(width), static_cast<LONG>(height),
                                    layout.bitsPerPixel, layout.planar, &stride, &size))) {
        return 0;
    }
    return size;
}

// The checks run from the kind of type to its numbers, and the first failure decides the result
// code. The geometry step relies on the block having passed NormalizeVideoHeader, and the size
// step on a known code.
HRESULT CMediaTypeConverter::IsValidInputMediaType(const AM_MEDIA_TYPE* mt) {
    RETURN_HR_IF_NULL(E_POINTER, mt);
    if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video)) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    VIDEOINFOHEADER header;
    RETURN_IF_FAILED(NormalizeVideoHeader(*mt, &header));
    // A visible rectangle offset into the frame is not supported.
    if (header.rcTarget.left != 0 || header.rcTarget.top != 0) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    const VideoFormatCode code = GetVideoFormatCode(*mt);
    if (code == VIDEO_FORMAT_UNKNOWN) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    VideoGeometry geometry;
    RETURN_IF_FAILED(GetVideoGeometry(*mt, &geometry));
    VideoFormatLayout layout;
    RETURN_IF_FAILED(GetFormatLayout(code, &layout));
    ULONG stride = 0;
    ULONG required = 0;
    // The requirement is based on the visible size, not the stored one. For YV12 with 1088 stored
    // and 1080 visible rows of 1920 pixels, 3110400 bytes are enough, although the full bitmap
    // takes 3133440.
    RETURN_IF_FAILED(ComputeStrideAndSize(code, geometry.visibleWidth, geometry.visibleHeight,
                                          layout.bitsPerPixel, layout.planar, &stride, &required));
    const ULONG available = GetMediaTypeSize(*mt);
    if (available >= required) {
        return S_OK;
    }
    // The description is built only when tracing is on, which spares the formatting and a text
    // slot on the ordinary refusal path.
    if (IsTraceEnabled()) {
        TracePrint("\nCMediaTypeConverter::IsValidInputMediaType(%s): Warning! uSizeImage=%d > "
                   "GetMediaTypeSize()=%d",
                   DescribeMediaType(mt), static_cast<int>(required), static_cast<int>(available));
    }
    return E_INVALIDARG;
}
