/*
 * Checks when two media types count as the same, although their format blocks may differ in bytes,
 * size or format type. Table rows edit two default descriptions, build a type from each and
 * compare the pair with AreMediaTypesEqual. For video the picture decides: dimensions, bit depth,
 * aspect, duration and rectangles matter, while image size and bit rate don't. Other formats are
 * compared byte by byte. The last tests look at the two helpers behind such a comparison, reading
 * the common video fields and matching rectangles against the frame.
 */
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>

#include "common/Guids.h"
#include "media/MediaTypeEquivalence.h"
#include "media/VideoTypeBuilder.h"

namespace {

using Edit = void (*)(VideoTypeDesc&);

// One pair of edits, each applied to its own fresh default, and the answer expected for the pair
// in the order a, b.
struct EqualityCase {
    const char* name;
    Edit a;
    Edit b;
    bool equal;
};

void Keep(VideoTypeDesc&) {}

// A picture whose 640 x 480 size is itself 4:3, which the rows on aspect ratios depend on.
void Rgb32At640x480(VideoTypeDesc& d) {
    d.subtype = MEDIASUBTYPE_RGB32;
    d.width = 640;
    d.height = 480;
    d.bitCount = 32;
    d.compression = BI_RGB;
    d.sizeImage = 640 * 480 * 4;
}

void Rgb24(VideoTypeDesc& d) {
    d.subtype = MEDIASUBTYPE_RGB24;
    d.bitCount = 24;
    d.compression = BI_RGB;
    d.sizeImage = 720 * 480 * 3;
}

void Mpeg2(VideoTypeDesc& d) {
    d.formatType = FORMAT_MPEG2Video;
}

// A header size of 84 is the standard 40 bytes plus the 44 extension bytes in the tail. The fill
// value lets a row make two extensions equal or different.
void QgryHeader(VideoTypeDesc& d, BYTE extensionFill) {
    d.subtype = FourCCSubtype(FOURCC_QGRY);
    d.compression = FOURCC_QGRY;
    d.headerSize = 84;
    d.tail.assign(44, extensionFill);
}

const EqualityCase kCases[] = {
    {"identical blocks", Keep, Keep, true},
    {"sizeImage differs", Keep, [](VideoTypeDesc& d) { d.sizeImage = 1; }, true},
    {"bit rate differs", Keep, [](VideoTypeDesc& d) { d.bitRate = 12345; }, true},
    {"pels per meter differ", Keep, [](VideoTypeDesc& d) { d.xPelsPerMeter = 2835; }, true},
    {"width differs", Keep, [](VideoTypeDesc& d) { d.width = 704; }, false},
    {"bit count differs", Keep, [](VideoTypeDesc& d) { d.bitCount = 12; }, false},
    {"VideoInfo and VideoInfo2 at 4:3", Rgb32At640x480,
     [](VideoTypeDesc& d) {
         Rgb32At640x480(d);
         // VideoInfo has no aspect fields, so its 640 x 480 picture is taken as 4:3, the default
         // aspect of the other side. The block sizes of 88 and 112 bytes don't matter.
         d.formatType = FORMAT_VideoInfo2;
     },
     true},
    {"VideoInfo and VideoInfo2 at 16:9", Rgb32At640x480,
     [](VideoTypeDesc& d) {
         Rgb32At640x480(d);
         d.formatType = FORMAT_VideoInfo2;
         // Dimensions still agree, but 16:9 contradicts the 4:3 that follows from 640 x 480.
         d.aspectX = 16;
         d.aspectY = 9;
     },
     false},
    {"VideoInfo2 at 8:6 and 4:3",
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_VideoInfo2;
         // Ratios are compared, not the numbers: 8:6 and 4:3 are the same shape.
         d.aspectX = 8;
         d.aspectY = 6;
     },
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_VideoInfo2;
         // Makes the blocks differ in an ignored field as well.
         d.sizeImage = 0;
     },
     true},
    {"VideoInfo2 and MPEG2Video of one picture",
     [](VideoTypeDesc& d) {
         Rgb32At640x480(d);
         d.formatType = FORMAT_VideoInfo2;
     },
     [](VideoTypeDesc& d) {
         Rgb32At640x480(d);
         d.formatType = FORMAT_MPEG2Video;
     },
     true},
    {"YUY2 bottom-up and top-down", Keep, [](VideoTypeDesc& d) { d.height = -480; }, true},
    {"RGB24 bottom-up and top-down", Rgb24,
     [](VideoTypeDesc& d) {
         Rgb24(d);
         // For RGB the sign of the height tells the row order in memory, so the two layouts aren't
         // interchangeable. The YUY2 row above treats both signs as one.
         d.height = -480;
     },
     false},
    {"durations 333333 and 333334", Keep, [](VideoTypeDesc& d) { d.frameDuration = 333334; }, true},
    {"durations 333333 and 333335", Keep, [](VideoTypeDesc& d) { d.frameDuration = 333335; },
     false},
    {"durations 0 and 333334", [](VideoTypeDesc& d) { d.frameDuration = 0; },
     [](VideoTypeDesc& d) { d.frameDuration = 333334; }, true},
    {"durations 0 and 1", [](VideoTypeDesc& d) { d.frameDuration = 0; },
     [](VideoTypeDesc& d) { d.frameDuration = 1; }, false},
    {"rcTarget empty and whole frame", Keep,
     [](VideoTypeDesc& d) {
         // An empty rectangle stands for the whole frame, so spelling out 720 x 480 changes
         // nothing.
         d.target = {0, 0, 720, 480};
     },
     true},
    {"rcTarget empty and cropped", Keep,
     [](VideoTypeDesc& d) {
         d.target = {0, 0, 704, 480};
     },
     false},
    {"rcSource empty and whole frame", Keep,
     [](VideoTypeDesc& d) {
         d.source = {0, 0, 720, 480};
     },
     true},
    {"MPEG2Video blocks of two sizes", Mpeg2,
     [](VideoTypeDesc& d) {
         Mpeg2(d);
         // 16 more bytes make the MPEG2Video block longer than its partner, which is enough for a
         // mismatch. A VideoInfo block may have 1024 extra bytes on one side and still match.
         d.tail.assign(16, 0);
     },
     false},
    {"VideoInfo with a colour table on one side", Keep,
     [](VideoTypeDesc& d) { d.tail.assign(1024, 0); }, true},
    {"VideoInfo of 87 bytes against 88", Keep, [](VideoTypeDesc& d) { d.blockSizeChange = -1; },
     false},
    {"different subtypes", Keep,
     [](VideoTypeDesc& d) { d.subtype = FourCCSubtype(MakeFourCC('U', 'Y', 'V', 'Y')); }, false},
    {"different major types", Keep, [](VideoTypeDesc& d) { d.majorType = MEDIATYPE_Stream; },
     false},
    {"QGRY header extensions equal", [](VideoTypeDesc& d) { QgryHeader(d, 7); },
     [](VideoTypeDesc& d) {
         QgryHeader(d, 7);
         // A different image size keeps the blocks from being identical, so the answer has to come
         // from the fields and the extension.
         d.sizeImage = 0;
     },
     true},
    {"QGRY header extensions differ", [](VideoTypeDesc& d) { QgryHeader(d, 7); },
     [](VideoTypeDesc& d) {
         QgryHeader(d, 8);
         // The image size is ignored, which leaves the fill of 8 against 7 in the extension as the
         // reason for the mismatch.
         d.sizeImage = 0;
     },
     false},
    {"QGRY extension beyond the other block", [](VideoTypeDesc& d) { QgryHeader(d, 7); },
     [](VideoTypeDesc& d) {
         d.subtype = FourCCSubtype(FOURCC_QGRY);
         d.compression = FOURCC_QGRY;
         d.sizeImage = 0;
         d.formatType = FORMAT_QGRYVideoInfo;
         // The first block has its extension at bytes 88 to 131, where this one has already ended.
         // The answer must be false without reading those bytes here.
         d.blockSizeChange = -56; // only the 88-byte VIDEOINFOHEADER part is left
     },
     false},
};

class MediaTypeEquality : public testing::TestWithParam<EqualityCase> {};

TEST_P(MediaTypeEquality, AnswersAsExpected) {
    const EqualityCase& c = GetParam();
    VideoTypeDesc a;
    VideoTypeDesc b;
    c.a(a);
    c.b(b);
    auto typeA = MakeVideoType(a);
    auto typeB = MakeVideoType(b);
    // The format blocks end at a no-access page, so a row also fails if the comparison reads too
    // far.
    EXPECT_EQ(AreMediaTypesEqual(*typeA->Get(), *typeB->Get()), c.equal) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaTypeEquality, testing::ValuesIn(kCases));

TEST(MediaTypeEquality, EmptyAndMissingBlocks) {
    // Two empty blocks have different non-null addresses, yet count as equal because there is
    // nothing to compare.
    auto empty1 = std::make_unique<GuardedMediaType>(MEDIATYPE_Audio, GUID_NULL, FORMAT_None,
                                                     std::vector<BYTE>());
    auto empty2 = std::make_unique<GuardedMediaType>(MEDIATYPE_Audio, GUID_NULL, FORMAT_None,
                                                     std::vector<BYTE>());
    EXPECT_TRUE(AreMediaTypesEqual(empty1->Type(), empty2->Type()));

    VideoTypeDesc desc;
    auto present = MakeVideoType(desc);
    auto missing = MakeVideoType(desc);
    // The size stays at 88 while the pointer is null. Such a type equals nothing, not even itself,
    // as the last check shows.
    missing->Type().pbFormat = nullptr;
    EXPECT_FALSE(AreMediaTypesEqual(present->Type(), missing->Type()));
    EXPECT_FALSE(AreMediaTypesEqual(missing->Type(), present->Type()));
    EXPECT_FALSE(AreMediaTypesEqual(missing->Type(), missing->Type()));
}

TEST(MediaTypeEquality, NonVideoBlocksCompareByBytes) {
    auto a = MakeFilledType(MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, 18, 1);
    auto same = MakeFilledType(MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, 18, 1);
    auto other = MakeFilledType(MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, 18, 2);
    // The same fill over 20 bytes instead of 18: a shared prefix isn't enough.
    auto longer = MakeFilledType(MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, 20, 1);
    EXPECT_TRUE(AreMediaTypesEqual(a->Type(), same->Type()));
    EXPECT_FALSE(AreMediaTypesEqual(a->Type(), other->Type()));
    EXPECT_FALSE(AreMediaTypesEqual(a->Type(), longer->Type()));
}

TEST(VideoInfoFields, NeedTheMinimumBlockOfEachKind) {
    struct Kind {
        GUID formatType;
        ULONG minimum;
    };
    // Sizes of the complete structures. The test also pins the builder, since a size change of -1
    // must give exactly minimum - 1 bytes.
    const Kind kinds[] = {{FORMAT_VideoInfo, 88},
                          {FORMAT_MPEGVideo, 104},
                          {FORMAT_QGRYVideoInfo, 144},
                          {FORMAT_VideoInfo2, 112},
                          {FORMAT_MPEG2Video, 136}};
    for (const Kind& kind : kinds) {
        VideoTypeDesc desc;
        desc.formatType = kind.formatType;
        desc.blockSizeChange = -1;
        auto tooSmall = MakeVideoType(desc);
        VideoInfoFields fields;
        EXPECT_EQ(tooSmall->Type().cbFormat, kind.minimum - 1);
        // One missing byte makes the call fail, even though the common header fields lie well
        // before the end of the larger structures.
        EXPECT_FALSE(GetVideoInfoFields(tooSmall->Type(), &fields)) << kind.minimum;
        desc.blockSizeChange = 0;
        auto enough = MakeVideoType(desc);
        // Stops the test on failure, because the fields read next would not have been filled.
        ASSERT_TRUE(GetVideoInfoFields(enough->Type(), &fields)) << kind.minimum;
        EXPECT_EQ(fields.header.biWidth, 720);
        EXPECT_EQ(fields.avgTimePerFrame, 333333);
        EXPECT_TRUE(IsVideoInfoFormatType(kind.formatType));
    }
    EXPECT_FALSE(IsVideoInfoFormatType(FORMAT_WaveFormatEx));
}

TEST(RectsEquivalent, WholeFrameRectangles) {
    BITMAPINFOHEADER header = {};
    header.biWidth = 720;
    // The negative height checks that the frame is measured as 480 rows.
    header.biHeight = -480;
    struct RectCase {
        RECT r1;
        RECT r2;
        bool equivalent;
    };
    // An empty rectangle matches the whole frame. {0,0,720,0} and {0,0,0,480} each lack one
    // extent, so both count as empty and match. Equal crops match each other, but a left edge at 1
    // leaves 719 columns and is no longer the whole frame.
    const RectCase cases[] = {
        {{0, 0, 0, 0}, {0, 0, 720, 480}, true},      {{0, 0, 720, 0}, {0, 0, 0, 480}, true},
        {{8, 8, 100, 100}, {8, 8, 100, 100}, true},  {{0, 0, 704, 480}, {0, 0, 0, 0}, false},
        {{1, 0, 720, 480}, {0, 0, 720, 480}, false},
    };
    for (const RectCase& c : cases) {
        EXPECT_EQ(RectsEquivalent(c.r1, c.r2, header), c.equivalent)
            << c.r1.left << "," << c.r1.right << " vs " << c.r2.right;
    }
}

} // namespace
