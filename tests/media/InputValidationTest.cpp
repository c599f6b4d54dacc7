/*
 * Checks what CMediaTypeConverter says about media types: whether an input type is accepted, which
 * format code it has, and its strides, sizes, geometry and normalized header. Most tests walk a
 * table. A row changes a few fields of a default VideoTypeDesc, which describes 720 x 480 YUY2 in
 * a VideoInfo block, MakeVideoType builds the media type from it, and the answer is compared with
 * the row's. Each row starts from a new description, so rows do not affect one another and can be
 * added or moved freely.
 */
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>

#include "common/Guids.h"
#include "diag/Trace.h"
#include "media/MediaTypeConverter.h"
#include "media/VideoTypeBuilder.h"

namespace {

using Edit = void (*)(VideoTypeDesc&);

struct ValidationCase {
    const char* name;
    // A plain function pointer, so the lambdas in the tables cannot capture anything; their values
    // must be written inside them.
    Edit edit;
    HRESULT expected;
};

// Sets the subtype and biCompression from one code so that they agree. The image size is left
// alone, so a caller whose frame needs a different size must set sizeImage as well.
void SetFourCC(VideoTypeDesc& d, DWORD fourcc, WORD bits) {
    d.subtype = FourCCSubtype(fourcc);
    d.compression = fourcc;
    d.bitCount = bits;
}

// Sets the height too, so a case that needs another one, such as the 1088-row cases, must change
// it after this call.
void Hd(VideoTypeDesc& d, DWORD fourcc, WORD bits, DWORD sizeImage) {
    SetFourCC(d, fourcc, bits);
    d.width = 1920;
    d.height = 1080;
    d.sizeImage = sizeImage;
}

// The block for this format type is 144 bytes, with the bitmap header at offset 48. The cases
// below count from these two numbers.
void Qgry(VideoTypeDesc& d, WORD bits) {
    SetFourCC(d, FOURCC_QGRY, bits);
    d.formatType = FORMAT_QGRYVideoInfo;
}

void Rgb8(VideoTypeDesc& d, std::vector<BYTE> palette) {
    d.subtype = MEDIASUBTYPE_RGB8;
    d.compression = BI_RGB;
    d.bitCount = 8;
    // One byte a pixel, and 720 is a multiple of 4, so rows need no padding: 345,600 bytes.
    d.sizeImage = 720 * 480;
    d.tail = std::move(palette);
}

// YUY2 takes two bytes a pixel, so the default frame needs 720 x 480 x 2 = 691,200 bytes and
// 691,199 is one short. A block or buffer that is too small gives E_INVALIDARG. A format type,
// subtype, QGRY depth or QGRY colour table that is not accepted gives VFW_E_INVALID_MEDIA_TYPE.
const ValidationCase kCases[] = {
    {"YUY2 with a full-frame buffer", [](VideoTypeDesc&) {}, S_OK},
    {"YUY2 one byte short", [](VideoTypeDesc& d) { d.sizeImage = 691199; }, E_INVALIDARG},
    {"YUY2 top-down", [](VideoTypeDesc& d) { d.height = -480; }, S_OK},
    {"YUY2 top-down one byte short",
     [](VideoTypeDesc& d) {
         // A negative height marks a top-down image. The size check must use its magnitude, so 480
         // rows still need 691,200 bytes.
         d.height = -480;
         d.sizeImage = 691199;
     },
     E_INVALIDARG},
    {"not video", [](VideoTypeDesc& d) { d.majorType = MEDIATYPE_Audio; },
     VFW_E_INVALID_MEDIA_TYPE},
    {"FORMAT_MPEGVideo", [](VideoTypeDesc& d) { d.formatType = FORMAT_MPEGVideo; },
     VFW_E_INVALID_MEDIA_TYPE},
    {"FORMAT_WaveFormatEx", [](VideoTypeDesc& d) { d.formatType = FORMAT_WaveFormatEx; },
     VFW_E_INVALID_MEDIA_TYPE},
    {"VideoInfo of 87 bytes", [](VideoTypeDesc& d) { d.blockSizeChange = -1; }, E_INVALIDARG},
    {"VideoInfo2 of 112 bytes", [](VideoTypeDesc& d) { d.formatType = FORMAT_VideoInfo2; }, S_OK},
    {"VideoInfo2 of 111 bytes",
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_VideoInfo2;
         // 112 bytes are the 72 before the bitmap header and the 40 of the header itself, so one
         // byte less cuts the header.
         d.blockSizeChange = -1;
     },
     E_INVALIDARG},
    {"MPEG2Video of 136 bytes", [](VideoTypeDesc& d) { d.formatType = FORMAT_MPEG2Video; }, S_OK},
    {"MPEG2Video of 132 bytes",
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_MPEG2Video;
         // 132 bytes hold every field before the sequence header array. That is still refused
         // here, though GetMediaTypeSize accepts such a block below.
         d.blockSizeChange = -4;
     },
     E_INVALIDARG},
    {"MPEG2Video of 135 bytes",
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_MPEG2Video;
         d.blockSizeChange = -1;
     },
     E_INVALIDARG},
    {"QGRY block of 143 bytes",
     [](VideoTypeDesc& d) {
         Qgry(d, 16);
         d.blockSizeChange = -1;
     },
     E_INVALIDARG},
    {"QGRY 16 bits", [](VideoTypeDesc& d) { Qgry(d, 16); }, S_OK},
    {"QGRY 12 bits", [](VideoTypeDesc& d) { Qgry(d, 12); }, S_OK},
    {"QGRY 8 bits", [](VideoTypeDesc& d) { Qgry(d, 8); }, VFW_E_INVALID_MEDIA_TYPE},
    {"QGRY colour table past the block",
     [](VideoTypeDesc& d) {
         Qgry(d, 16);
         // An entry takes 4 bytes, so 14 entries would end exactly at 144 and 15 is the first
         // count that does not fit.
         d.clrUsed = 15; // 48 + 40 + 60 > 144
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"QGRY colour table that fits only with 32-bit wrap-around",
     [](VideoTypeDesc& d) {
         Qgry(d, 16);
         // Times 4 this is 2 to the power 32, which becomes 0 in 32 bits and would look like an
         // empty table. The size has to be worked out in a wider type or checked before
         // multiplying.
         d.clrUsed = 0x40000000;
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"rcTarget off the left edge",
     [](VideoTypeDesc& d) {
         // The rectangle lies within the 720 x 480 bitmap, yet the type is refused because its
         // left is not 0. The next case does the same for the top.
         d.target = {8, 0, 720, 480};
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"rcTarget off the top edge",
     [](VideoTypeDesc& d) {
         d.target = {0, 8, 720, 480};
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"rcTarget 1080 rows of a 1088-row bitmap",
     [](VideoTypeDesc& d) {
         // The buffer holds 1080 rows, 4,147,200 bytes, while all 1088 would need 4,177,920. The
         // type is accepted, so the required size follows the rows of rcTarget and not those of
         // the bitmap.
         Hd(d, MakeFourCC('Y', 'U', 'Y', '2'), 16, 1920 * 1080 * 2);
         d.height = 1088;
         d.target = {0, 0, 1920, 1080};
     },
     S_OK},
    {"rcTarget 1080 rows, buffer one byte short",
     [](VideoTypeDesc& d) {
         // With the case above, this fixes the limit at exactly 1080 rows.
         Hd(d, MakeFourCC('Y', 'U', 'Y', '2'), 16, 1920 * 1080 * 2 - 1);
         d.height = 1088;
         d.target = {0, 0, 1920, 1080};
     },
     E_INVALIDARG},
    {"rcTarget larger than the bitmap",
     [](VideoTypeDesc& d) {
         // The buffer still has only 691,200 bytes, so acceptance shows that a target beyond the
         // bitmap does not raise the size required.
         d.target = {0, 0, 4000, 4000};
     },
     S_OK},
    {"unknown subtype", [](VideoTypeDesc& d) { SetFourCC(d, MakeFourCC('M', 'J', 'P', 'G'), 24); },
     VFW_E_INVALID_MEDIA_TYPE},
    {"biSizeImage 0 computes the size", [](VideoTypeDesc& d) { d.sizeImage = 0; }, S_OK},
    {"fixed size with lSampleSize 0 uses biSizeImage",
     [](VideoTypeDesc& d) {
         // Fixed-size samples with no sample size given fall back to biSizeImage, which is one
         // byte short here.
         d.fixedSizeSamples = TRUE;
         d.sizeImage = 691199;
     },
     E_INVALIDARG},
    {"fixed size sample size wins over biSizeImage",
     [](VideoTypeDesc& d) {
         d.fixedSizeSamples = TRUE;
         d.sampleSize = 691200;
         // Far too small on its own, so the case passes only if the sample size is the one used.
         d.sizeImage = 1;
     },
     S_OK},
    {"NV12 1080p", [](VideoTypeDesc& d) { Hd(d, MakeFourCC('N', 'V', '1', '2'), 12, 3110400); },
     S_OK},
    {"NV12 1080p short",
     [](VideoTypeDesc& d) { Hd(d, MakeFourCC('N', 'V', '1', '2'), 12, 3110399); }, E_INVALIDARG},
    {"P010 1080p", [](VideoTypeDesc& d) { Hd(d, MakeFourCC('P', '0', '1', '0'), 24, 6220800); },
     S_OK},
    {"P010 1080p short",
     [](VideoTypeDesc& d) { Hd(d, MakeFourCC('P', '0', '1', '0'), 24, 6220799); }, E_INVALIDARG},
    {"v210 1080p", [](VideoTypeDesc& d) { Hd(d, MakeFourCC('v', '2', '1', '0'), 20, 5529600); },
     S_OK},
    {"v210 1080p short",
     [](VideoTypeDesc& d) { Hd(d, MakeFourCC('v', '2', '1', '0'), 20, 5529599); }, E_INVALIDARG},
    {"YVU9 with a nine-eighths frame",
     [](VideoTypeDesc& d) {
         SetFourCC(d, MakeFourCC('Y', 'V', 'U', '9'), 9);
         // A full luma plane plus two chroma planes of a sixteenth each make nine eighths: 388,800
         // bytes.
         d.sizeImage = 720 * 480 * 9 / 8;
     },
     S_OK},
    {"YVU9 one byte short",
     [](VideoTypeDesc& d) {
         SetFourCC(d, MakeFourCC('Y', 'V', 'U', '9'), 9);
         d.sizeImage = 720 * 480 * 9 / 8 - 1;
     },
     E_INVALIDARG},
    {"RGB8 grey ramp", [](VideoTypeDesc& d) { Rgb8(d, GrayRamp(256)); }, S_OK},
    {"RGB8 colour palette",
     [](VideoTypeDesc& d) {
         std::vector<BYTE> palette = GrayRamp(256);
         // Byte 400 is the blue of entry 100, so the palette is no longer a grey ramp. The type is
         // accepted all the same; the palette only matters for the format code, tested further
         // down.
         palette[4 * 100] = 0;
         Rgb8(d, palette);
     },
     S_OK},
    {"RGB8 palette past the block", [](VideoTypeDesc& d) { Rgb8(d, GrayRamp(3)); }, S_OK},
    {"RGB32 width whose frame size wraps 32 bits",
     [](VideoTypeDesc& d) {
         d.subtype = MEDIASUBTYPE_RGB32;
         d.compression = BI_RGB;
         d.bitCount = 32;
         // At 4 bytes a pixel the row is 2 to the power 32 bytes long. Cut to 32 bits that is 0,
         // and the 16-byte buffer would seem large enough.
         d.width = 0x40000000;
         d.height = 1;
         d.sizeImage = 16;
     },
     E_INVALIDARG},
    {"negative width",
     [](VideoTypeDesc& d) {
         d.width = -720;
         // The largest possible buffer, so the refusal must come from the negative width and not
         // from a lack of space.
         d.sizeImage = 0xFFFFFFFF;
     },
     E_INVALIDARG},
};

class InputValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(InputValidation, GivesTheExpectedResult) {
    const ValidationCase& c = GetParam();
    VideoTypeDesc desc;
    c.edit(desc);
    auto type = MakeVideoType(desc);
    EXPECT_EQ(CMediaTypeConverter::IsValidInputMediaType(type->Get()), c.expected) << c.name;
}

// Makes one test of each row, so a new row in kCases needs no other change.
INSTANTIATE_TEST_SUITE_P(Cases, InputValidation, testing::ValuesIn(kCases));

TEST(InputValidationExtra, MissingBlockAndNullType) {
    VideoTypeDesc desc;
    auto type = MakeVideoType(desc);
    // cbFormat still claims a whole block, so checking the size alone would lead to a read through
    // a null pointer.
    type->Type().pbFormat = nullptr;
    EXPECT_EQ(CMediaTypeConverter::IsValidInputMediaType(type->Get()), E_INVALIDARG);
    EXPECT_EQ(CMediaTypeConverter::IsValidInputMediaType(nullptr), E_POINTER);
}

TEST(InputValidationExtra, SameResultWithTracingOn) {
    VideoTypeDesc desc;
    // A type that is refused for one missing byte; turning tracing on must not change that answer.
    desc.sizeImage = 691199;
    auto type = MakeVideoType(desc);
    const DWORD saved = TraceFlags;
    TraceFlags = saved | TRACE_ENABLED;
    const HRESULT withTrace = CMediaTypeConverter::IsValidInputMediaType(type->Get());
    // Restored before the check, so that later tests get the old flags whatever the result.
    TraceFlags = saved;
    EXPECT_EQ(withTrace, E_INVALIDARG);
}

struct CodeCase {
    GUID subtype;
    VideoFormatCode code;
};

TEST(VideoFormatCodes, ClassifySubtypes) {
    // Letter case counts: V210 is listed in both spellings, while a lower-case yuy2 is unknown.
    const CodeCase cases[] = {
        {MEDIASUBTYPE_RGB32, VIDEO_FORMAT_RGB32},
        {MEDIASUBTYPE_ARGB32, VIDEO_FORMAT_ARGB32},
        {MEDIASUBTYPE_RGB24, VIDEO_FORMAT_RGB24},
        {MEDIASUBTYPE_RGB565, VIDEO_FORMAT_RGB565},
        {MEDIASUBTYPE_RGB555, VIDEO_FORMAT_RGB555},
        {FourCCSubtype(MakeFourCC('Y', 'U', 'Y', '2')), VIDEO_FORMAT_YUY2},
        {FourCCSubtype(MakeFourCC('Y', 'V', '1', '2')), VIDEO_FORMAT_YV12},
        {FourCCSubtype(MakeFourCC('Y', 'V', 'U', '9')), VIDEO_FORMAT_YVU9},
        {FourCCSubtype(MakeFourCC('I', 'Y', 'U', 'V')), VIDEO_FORMAT_IYUV},
        {FourCCSubtype(MakeFourCC('V', '2', '1', '0')), VIDEO_FORMAT_V210},
        {FourCCSubtype(MakeFourCC('v', '2', '1', '0')), VIDEO_FORMAT_V210},
        {FourCCSubtype(MakeFourCC('N', 'V', '1', '2')), VIDEO_FORMAT_NV12},
        {FourCCSubtype(MakeFourCC('Y', '8', '0', '0')), VIDEO_FORMAT_Y800},
        {FourCCSubtype(MakeFourCC('P', '0', '1', '0')), VIDEO_FORMAT_P010},
        {FourCCSubtype(MakeFourCC('y', 'u', 'y', '2')), VIDEO_FORMAT_UNKNOWN},
        {MEDIASUBTYPE_MJPG, VIDEO_FORMAT_UNKNOWN},
    };
    for (const CodeCase& c : cases) {
        VideoTypeDesc desc;
        // Only the subtype changes and the header goes on describing YUY2, so a code that came
        // from biCompression would fail here.
        desc.subtype = c.subtype;
        auto type = MakeVideoType(desc);
        EXPECT_EQ(CMediaTypeConverter::GetVideoFormatCode(type->Type()), c.code) << c.code;
    }
}

struct PaletteCase {
    const char* name;
    GUID subtype;
    GUID formatType;
    WORD bits;
    // 0 stands for a full table, 256 entries at 8 bits.
    DWORD clrUsed;
    std::vector<BYTE> palette;
    // Added to the block size after the palette, so -1 cuts the last byte of the table.
    LONG blockSizeChange;
    VideoFormatCode code;
};

// Moves the three colour bytes of one entry by delta and leaves its fourth byte alone. The entry
// stays grey but leaves its place on the ramp. For entry 10 and delta 3, bytes 40 to 42 go up by
// 3.
std::vector<BYTE> RampWithEntryOff(ULONG count, ULONG entry, int delta) {
    std::vector<BYTE> palette = GrayRamp(count);
    for (ULONG channel = 0; channel < 3; ++channel) {
        palette[entry * 4 + channel] = static_cast<BYTE>(palette[entry * 4 + channel] + delta);
    }
    return palette;
}

TEST(VideoFormatCodes, PaletteDecidesGreyOrColour) {
    // A palette counts as grey if its entries follow the ramp, with 2 levels of difference allowed
    // and 3 too many. A table that is missing or does not fit in the block gives the colour code,
    // and so does a black and white pair in reverse order.
    const PaletteCase cases[] = {
        {"RGB8 ramp", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, 8, 0, GrayRamp(256), 0,
         VIDEO_FORMAT_GRAY8},
        {"RGB8 entry off by 3", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, 8, 0,
         RampWithEntryOff(256, 10, 3), 0, VIDEO_FORMAT_RGB8},
        {"RGB8 entry off by 2", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, 8, 0,
         RampWithEntryOff(256, 10, 2), 0, VIDEO_FORMAT_GRAY8},
        {"RGB8 ramp in VideoInfo2", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo2, 8, 0, GrayRamp(256), 0,
         VIDEO_FORMAT_GRAY8},
        {"RGB8 16-entry ramp by biClrUsed", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, 8, 16,
         GrayRamp(16), 0, VIDEO_FORMAT_GRAY8},
        {"RGB8 palette one byte past the block", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, 8, 0,
         GrayRamp(256), -1, VIDEO_FORMAT_RGB8},
        {"RGB8 biClrUsed far past the block", MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, 8, 0xFFFFFFFF,
         GrayRamp(256), 0, VIDEO_FORMAT_RGB8},
        {"RGB8 without palette",
         MEDIASUBTYPE_RGB8,
         FORMAT_VideoInfo,
         8,
         0,
         {},
         0,
         VIDEO_FORMAT_RGB8},
        {"RGB4 ramp", MEDIASUBTYPE_RGB4, FORMAT_VideoInfo, 4, 0, GrayRamp(16), 0,
         VIDEO_FORMAT_GRAY4},
        {"RGB4 colour", MEDIASUBTYPE_RGB4, FORMAT_VideoInfo, 4, 0, RampWithEntryOff(16, 3, 9), 0,
         VIDEO_FORMAT_RGB4},
        {"RGB1 black and white", MEDIASUBTYPE_RGB1, FORMAT_VideoInfo, 1, 0, GrayRamp(2), 0,
         VIDEO_FORMAT_GRAY1},
        {"RGB1 white and black",
         MEDIASUBTYPE_RGB1,
         FORMAT_VideoInfo,
         1,
         0,
         {255, 255, 255, 0, 0, 0, 0, 0},
         0,
         VIDEO_FORMAT_RGB1},
        {"RGB1 one grey entry",
         MEDIASUBTYPE_RGB1,
         FORMAT_VideoInfo,
         1,
         1,
         {90, 90, 90, 0},
         0,
         VIDEO_FORMAT_GRAY1},
    };
    for (const PaletteCase& c : cases) {
        VideoTypeDesc desc;
        desc.subtype = c.subtype;
        desc.formatType = c.formatType;
        desc.compression = BI_RGB;
        desc.bitCount = c.bits;
        desc.clrUsed = c.clrUsed;
        desc.tail = c.palette;
        desc.blockSizeChange = c.blockSizeChange;
        auto type = MakeVideoType(desc);
        EXPECT_EQ(CMediaTypeConverter::GetVideoFormatCode(type->Type()), c.code) << c.name;
    }
}

TEST(VideoFormatCodes, HugeHeaderSizeDoesNotReachPastTheBlock) {
    VideoTypeDesc desc;
    desc.subtype = MEDIASUBTYPE_RGB8;
    desc.bitCount = 8;
    desc.compression = BI_RGB;
    // Added to the header offset of 48 this wraps to 32 in 32 bits, a position inside the block. A
    // valid grey ramp follows the header, yet the answer must be RGB8, because the claimed size
    // puts the palette out of reach.
    desc.headerSize = 0xFFFFFFF0;
    desc.tail = GrayRamp(256);
    auto type = MakeVideoType(desc);
    EXPECT_EQ(CMediaTypeConverter::GetVideoFormatCode(type->Type()), VIDEO_FORMAT_RGB8);
}

struct SizeCase {
    VideoFormatCode code;
    LONG width;
    LONG height;
    ULONG stride;
    ULONG size;
};

TEST(ComputeStrideAndSize, FrameSizesOfEachLayout) {
    // Rows of RGB formats are padded to 4 bytes: one RGB24 pixel takes 3 and gets 4, and 33 pixels
    // of RGB1 take 5 and get 8. V210 packs 48 pixels into 128 bytes, so 1920 pixels take 40 x 128
    // = 5,120. For planar layouts the stride is that of the luma plane, while the size also counts
    // the chroma.
    const SizeCase cases[] = {
        {VIDEO_FORMAT_NV12, 1920, 1080, 1920, 3110400},
        {VIDEO_FORMAT_P010, 1920, 1080, 3840, 6220800},
        {VIDEO_FORMAT_V210, 1920, 1080, 5120, 5529600},
        {VIDEO_FORMAT_RGB24, 1, 1, 4, 4},
        {VIDEO_FORMAT_RGB24, 1, -3, 4, 12},
        {VIDEO_FORMAT_YV12, 4, 3, 4, 4 * 3 + 2 * 2},
        {VIDEO_FORMAT_I420, 5, 2, 5, 5 * 2 + 3 * 2},
        {VIDEO_FORMAT_YVU9, 16, 16, 16, 288},
        {VIDEO_FORMAT_RGB1, 33, 2, 8, 16},
        {VIDEO_FORMAT_YUY2, 720, 480, 1440, 691200},
    };
    for (const SizeCase& c : cases) {
        VideoFormatLayout layout;
        ASSERT_EQ(CMediaTypeConverter::GetFormatLayout(c.code, &layout), S_OK);
        ULONG stride = 0;
        ULONG size = 0;
        // The depth and the planar flag come from GetFormatLayout, so a wrong layout entry can
        // fail this test as well.
        ASSERT_EQ(CMediaTypeConverter::ComputeStrideAndSize(c.code, c.width, c.height,
                                                            layout.bitsPerPixel, layout.planar,
                                                            &stride, &size),
                  S_OK)
            << c.code;
        EXPECT_EQ(stride, c.stride) << c.code;
        EXPECT_EQ(size, c.size) << c.code;
    }
    ULONG size = 0;
    // A null stride pointer is refused even though the size pointer is valid.
    EXPECT_EQ(CMediaTypeConverter::ComputeStrideAndSize(VIDEO_FORMAT_RGB24, 1, 1, 24, false,
                                                        nullptr, &size),
              E_POINTER);
}

TEST(FormatLayout, UnknownCodesHaveNone) {
    VideoFormatLayout layout;
    for (long code : {29L, 30L, -1L}) {
        EXPECT_EQ(CMediaTypeConverter::GetFormatLayout(static_cast<VideoFormatCode>(code), &layout),
                  VFW_E_INVALID_MEDIA_TYPE);
        const VideoFormatAlignment alignment =
            CMediaTypeConverter::GetFormatAlignment(static_cast<VideoFormatCode>(code));
        // An unknown code has no layout but still gets an alignment of 1 x 1, so rounding to it
        // changes nothing and never divides by zero.
        EXPECT_EQ(alignment.xMultiple, 1u);
        EXPECT_EQ(alignment.yMultiple, 1u);
    }
    ASSERT_EQ(CMediaTypeConverter::GetFormatLayout(VIDEO_FORMAT_V210, &layout), S_OK);
    // The stride does not follow from this number: 1920 x 22 / 8 would be 5,280, not the 5,120
    // expected above.
    EXPECT_EQ(layout.bitsPerPixel, 22);
    EXPECT_EQ(layout.compression, MakeFourCC('V', '2', '1', '0'));
    EXPECT_EQ(CMediaTypeConverter::GetFormatAlignment(VIDEO_FORMAT_Y41P).xMultiple, 8u);
    EXPECT_EQ(CMediaTypeConverter::GetFormatAlignment(VIDEO_FORMAT_YVU9).yMultiple, 4u);
}

struct AnnouncedSizeCase {
    const char* name;
    Edit edit;
    ULONG size;
};

TEST(GetMediaTypeSize, AnnouncedSizes) {
    const AnnouncedSizeCase cases[] = {
        {"fixed sample size",
         [](VideoTypeDesc& d) {
             d.fixedSizeSamples = TRUE;
             d.sampleSize = 1234;
         },
         1234},
        {"sample size of a variable type is ignored", [](VideoTypeDesc& d) { d.sampleSize = 1234; },
         691200},
        {"YUY2 width rounded up to 2",
         [](VideoTypeDesc& d) {
             d.width = 719;
             // A biSizeImage of 0 makes the converter compute the size. The width of 719 is
             // rounded up to 720, which gives 691,200 again.
             d.sizeImage = 0;
         },
         691200},
        {"YV12 rounded up to 2 x 2",
         [](VideoTypeDesc& d) {
             SetFourCC(d, MakeFourCC('Y', 'V', '1', '2'), 12);
             d.width = 719;
             // The sign is dropped before rounding: 479 rows become 480, and 720 x 480 x 3 / 2 is
             // 518,400.
             d.height = -479;
             d.sizeImage = 0;
         },
         720 * 480 * 3 / 2},
        {"MPEG2Video of 132 bytes has its header",
         [](VideoTypeDesc& d) {
             d.formatType = FORMAT_MPEG2Video;
             // Enough to read the bitmap header, so the size is given although input validation
             // wants the full 136 bytes. One byte less gives 0.
             d.blockSizeChange = -4;
         },
         691200},
        {"MPEG2Video of 131 bytes has none",
         [](VideoTypeDesc& d) {
             d.formatType = FORMAT_MPEG2Video;
             d.blockSizeChange = -5;
         },
         0},
        {"FORMAT_MPEGVideo of 96 bytes",
         [](VideoTypeDesc& d) {
             d.formatType = FORMAT_MPEGVideo;
             // The fixed fields end at 96 bytes, where the sequence header begins. Input
             // validation refuses this format type, but its size can still be read.
             d.blockSizeChange = -8;
         },
         691200},
        {"unknown subtype without biSizeImage",
         [](VideoTypeDesc& d) {
             SetFourCC(d, MakeFourCC('M', 'J', 'P', 'G'), 24);
             // With neither an announced size nor a known layout there is nothing to compute from,
             // so the answer is 0 and not an error code.
             d.sizeImage = 0;
         },
         0},
        {"zero width",
         [](VideoTypeDesc& d) {
             d.width = 0;
             d.sizeImage = 0;
         },
         0},
        {"wave format", [](VideoTypeDesc& d) { d.formatType = FORMAT_WaveFormatEx; }, 0},
    };
    for (const AnnouncedSizeCase& c : cases) {
        VideoTypeDesc desc;
        c.edit(desc);
        auto type = MakeVideoType(desc);
        EXPECT_EQ(CMediaTypeConverter::GetMediaTypeSize(type->Type()), c.size) << c.name;
    }
}

TEST(GetVideoGeometry, VisibleSizeAndStride) {
    VideoTypeDesc desc;
    desc.formatType = FORMAT_VideoInfo2;
    desc.width = 1920;
    // Top-down with 1088 rows, of which rcTarget shows 1080. The rows must come out positive and
    // count the whole bitmap, while the visible height follows the target.
    desc.height = -1088;
    desc.target = {0, 0, 1920, 1080};
    SetFourCC(desc, MakeFourCC('v', '2', '1', '0'), 20);
    auto type = MakeVideoType(desc);
    VideoGeometry geometry;
    ASSERT_EQ(CMediaTypeConverter::GetVideoGeometry(type->Type(), &geometry), S_OK);
    EXPECT_EQ(geometry.visibleWidth, 1920);
    EXPECT_EQ(geometry.visibleHeight, 1080);
    EXPECT_EQ(geometry.rows, 1088u);
    EXPECT_EQ(geometry.stride, 5120);

    desc.formatType = FORMAT_QGRYVideoInfo;
    // The change is -57, which leaves 87 of the 144 bytes; the bitmap header needs 48 + 40 = 88.
    desc.blockSizeChange = 88 - 144 - 1; // header at 48 no longer whole
    auto tooSmall = MakeVideoType(desc);
    EXPECT_EQ(CMediaTypeConverter::GetVideoGeometry(tooSmall->Type(), &geometry), E_INVALIDARG);
}

TEST(NormalizeVideoHeader, CopiesTheHeaderFromOffset72) {
    VideoTypeDesc desc;
    desc.formatType = FORMAT_MPEG2Video;
    desc.bitRate = 4000000;
    // Narrower than the 720-pixel bitmap, so a target filled in from the bitmap width would be
    // noticed.
    desc.target = {0, 0, 704, 480};
    auto type = MakeVideoType(desc);
    VIDEOINFOHEADER header;
    ASSERT_EQ(CMediaTypeConverter::NormalizeVideoHeader(type->Type(), &header), S_OK);
    EXPECT_EQ(header.dwBitRate, 4000000u);
    EXPECT_EQ(header.rcTarget.right, 704);
    // In units of 100 ns, about 30 frames a second.
    EXPECT_EQ(header.AvgTimePerFrame, 333333);
    EXPECT_EQ(header.bmiHeader.biWidth, 720);
    EXPECT_EQ(header.bmiHeader.biCompression, MakeFourCC('Y', 'U', 'Y', '2'));
}

} // namespace
