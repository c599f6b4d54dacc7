/*
 * Checks the one-line texts that DescribeMediaType gives for media types, and the names given to
 * GUIDs. The video rows start from a default VideoTypeDesc, change a few fields through a small
 * function and go through MakeVideoType to a real format block. What a line shows depends on the
 * format type: VideoInfo gives the image size in bytes, VideoInfo2 and MPEG2Video the aspect
 * ratio. The remaining tests cover blocks too short to read, null types, audio, types named by
 * their GUIDs and the rotating text buffers.
 */
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include <cstring>
#include <string>

#include "common/Guids.h"
#include "media/MediaTypeDescription.h"
#include "media/VideoTypeBuilder.h"

namespace {

using Edit = void (*)(VideoTypeDesc&);

// One row: the edit is applied to a fresh default description, and text is the whole expected
// line, compared character by character.
struct DescriptionCase {
    const char* name;
    Edit edit;
    const char* text;
};

void Mpeg2(VideoTypeDesc& d) {
    d.formatType = FORMAT_MPEG2Video;
}

// Puts two LONGs straight behind the 88-byte VideoInfo header, which makes a 96-byte block. The
// description reads them as lowBit and highBit when the compression is QGRY.
void QgryBits(VideoTypeDesc& d) {
    d.compression = FOURCC_QGRY;
    const LONG bits[2] = {2, 11};
    d.tail.resize(sizeof(bits));
    std::memcpy(d.tail.data(), bits, sizeof(bits));
}

const DescriptionCase kVideoCases[] = {
    {"YUY2", [](VideoTypeDesc&) {}, "Vid YUY2 720 x 480 x 16 333333 (691200 bytes)"},
    {"cropped target",
     [](VideoTypeDesc& d) {
         // 704 columns differ from the bitmap's 720, so the line gains an rcTarget part.
         d.target = {0, 0, 704, 480};
     },
     "Vid YUY2 720 x 480 x 16 333333 (691200 bytes) rcTarget=(0,0,704,480)"},
    {"whole-frame target",
     [](VideoTypeDesc& d) {
         // The rectangle is shifted but still 730 - 10 = 720 by 500 - 20 = 480, so it counts as
         // the whole frame and is left out. Size decides here, not position.
         d.target = {10, 20, 730, 500};
     },
     "Vid YUY2 720 x 480 x 16 333333 (691200 bytes)"},
    {"top-down whole-frame target",
     [](VideoTypeDesc& d) {
         // A negative height is printed with its sign, while the target is compared with 480 rows,
         // its absolute value.
         d.height = -480;
         d.target = {0, 0, 720, 480};
     },
     "Vid YUY2 720 x -480 x 16 333333 (691200 bytes)"},
    {"RLE8", [](VideoTypeDesc& d) { d.compression = 1; },
     "Vid RLE8 720 x 480 x 16 333333 (691200 bytes)"},
    {"BITF", [](VideoTypeDesc& d) { d.compression = BI_BITFIELDS; },
     "Vid BITF 720 x 480 x 16 333333 (691200 bytes)"},
    {"unreadable FOURCC", [](VideoTypeDesc& d) { d.compression = 0x20203233; },
     "Vid Comp=0x20203233 720 x 480 x 16 333333 (691200 bytes)"},
    {"QGRY bit range", QgryBits,
     "Vid QGRY 720 x 480 x 16 333333 (691200 bytes) lowBit=2, highBit=11"},
    {"QGRY without room for the bit range",
     [](VideoTypeDesc& d) {
         QgryBits(d);
         // One byte less leaves 95 bytes, so the second LONG is no longer whole and both bit
         // values are dropped from the text.
         d.blockSizeChange = -1;
     },
     "Vid QGRY 720 x 480 x 16 333333 (691200 bytes)"},
    {"VideoInfo2", [](VideoTypeDesc& d) { d.formatType = FORMAT_VideoInfo2; },
     "Vid YUY2 720 x 480 x 16 333333 (4:3)"},
    {"VideoInfo2 cropped target",
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_VideoInfo2;
         // This format type prints the rectangle as left,right top,bottom, unlike the
         // left,top,right,bottom order of a VideoInfo line.
         d.target = {0, 0, 704, 480};
     },
     "Vid YUY2 720 x 480 x 16 333333 (4:3) rcTarget=(0,704 0,480)"},
    {"VideoInfo2 shows any FOURCC bytes",
     [](VideoTypeDesc& d) {
         d.formatType = FORMAT_VideoInfo2;
         // Lowest byte first, the value reads '3', '2', space, space. A VideoInfo line falls back
         // to Comp=0x20203233 for it, but here the four characters are printed as they are, hence
         // the run of spaces in the text.
         d.compression = 0x20203233;
     },
     "Vid 32   720 x 480 x 16 333333 (4:3)"},
    {"MPEG2Video", Mpeg2, "MPEG2Vid YUY2 720 x 480 x 16 333333 (4:3)"},
    {"MPEG2Video traces its target apart",
     [](VideoTypeDesc& d) {
         Mpeg2(d);
         // The cropped target leaves the returned text unchanged for MPEG2Video.
         d.target = {0, 0, 704, 480};
     },
     "MPEG2Vid YUY2 720 x 480 x 16 333333 (4:3)"},
};

class VideoDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(VideoDescription, ReadsAsExpected) {
    const DescriptionCase& c = GetParam();
    VideoTypeDesc desc;
    c.edit(desc);
    // The type owns the block that the description reads, so it has to live until the comparison
    // is done.
    auto type = MakeVideoType(desc);
    EXPECT_STREQ(DescribeMediaType(type->Get()), c.text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoDescription, testing::ValuesIn(kVideoCases));

// Builds the expected text at run time, because it contains the block's address, which differs
// from run to run.
std::string MissingBlockText(const char* kind, const AM_MEDIA_TYPE& mt) {
    char expected[100];
    snprintf(expected, sizeof(expected), "%s cbFormat = %d pbFormat=0x%p", kind,
             static_cast<int>(mt.cbFormat), static_cast<const void*>(mt.pbFormat));
    return expected;
}

TEST(MediaTypeDescription, ShortOrMissingBlocks) {
    struct ShortCase {
        GUID formatType;
        LONG sizeChange;
        const char* kind;
    };
    const ShortCase cases[] = {
        {FORMAT_VideoInfo, -1, "Vid"},
        {FORMAT_VideoInfo2, -1, "Vid"},
        {FORMAT_MPEG2Video, -1, "MPEG2Vid"},
    };
    for (const ShortCase& c : cases) {
        VideoTypeDesc desc;
        desc.formatType = c.formatType;
        // One byte under the minimum gives blocks of 87, 111 and 135 bytes. The text then reports
        // size and pointer instead of fields.
        desc.blockSizeChange = c.sizeChange;
        auto type = MakeVideoType(desc);
        // The std::string on the right makes this a comparison of characters; two plain char
        // pointers would be compared as addresses.
        EXPECT_EQ(DescribeMediaType(type->Get()), MissingBlockText(c.kind, type->Type()));
        // cbFormat keeps its value, so this is a type that claims a block it doesn't have. The
        // pages are released through m_pages, so clearing the pointer loses no memory.
        type->Type().pbFormat = nullptr;
        EXPECT_EQ(DescribeMediaType(type->Get()), MissingBlockText(c.kind, type->Type()));
    }
    // 15 bytes is one short of the 16 that hold the wave fields up to wBitsPerSample.
    auto wave = MakeFilledType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, 15, 0);
    EXPECT_EQ(DescribeMediaType(wave->Get()), MissingBlockText("Aud", wave->Type()));
}

TEST(MediaTypeDescription, NullTypes) {
    EXPECT_STREQ(DescribeMediaType(nullptr), "NULL");
    // A zeroed type gives "(NULL)", which keeps it apart from the "NULL" of a missing pointer.
    AM_MEDIA_TYPE empty = {};
    EXPECT_STREQ(DescribeMediaType(&empty), "(NULL)");
}

TEST(MediaTypeDescription, PcmAudio) {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    // 44100 samples of 4 bytes each, where 2 channels of 16 bits make the 4.
    wfx.nAvgBytesPerSec = 176400;
    wfx.nBlockAlign = 4;
    wfx.wBitsPerSample = 16;
    std::vector<BYTE> block(sizeof(wfx));
    std::memcpy(block.data(), &wfx, sizeof(wfx));
    GuardedMediaType full(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, block);
    EXPECT_STREQ(DescribeMediaType(full.Get()),
                 "Aud tag=1, chan=2, 44100Hz, 16 bits, 176400 bytes/s, cbSize=0");
    // Cutting the 18-byte structure to 16 removes cbSize, and the text ends after the byte rate
    // instead of reporting the block as too short.
    block.resize(16);
    GuardedMediaType shortBlock(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, block);
    EXPECT_STREQ(DescribeMediaType(shortBlock.Get()),
                 "Aud tag=1, chan=2, 44100Hz, 16 bits, 176400 bytes/s");
}

TEST(MediaTypeDescription, OtherTypesByTheirGuidNames) {
    GuardedMediaType type(MEDIATYPE_Stream, MEDIASUBTYPE_UDPStream, FORMAT_None, {});
    EXPECT_STREQ(DescribeMediaType(type.Get()),
                 "Type=MEDIATYPE_Stream, Subtype=MEDIASUBTYPE_UDPStream, Format=FORMAT_None");
    // The characters 'Y', '8', '0', '0' are the bytes 59 38 30 30, so the little-endian value
    // prints as 0x30303859.
    GuardedMediaType mine(MEDIATYPE_QMRT, FourCCSubtype(MakeFourCC('Y', '8', '0', '0')),
                          FORMAT_QGRYVideoInfo, {});
    EXPECT_STREQ(DescribeMediaType(mine.Get()),
                 "Type=MEDIATYPE_QMRT, Subtype=0x30303859 (Y800), Format=FORMAT_QGRYVideoInfo");
}

TEST(MediaTypeNames, SubtypeNames) {
    struct SubtypeCase {
        GUID subtype;
        const char* name;
    };
    // FOURCC subtypes show value and characters, but the small codes 0, 3 and 5 have names.
    // 0x00003259 holds 'Y' and '2' followed by two zero bytes, and its text is padded on the left
    // to four characters. RGB24 isn't built on a FOURCC and comes out as a plain GUID.
    const SubtypeCase cases[] = {
        {FourCCSubtype(MakeFourCC('Y', '8', '0', '0')), "0x30303859 (Y800)"},
        {FourCCSubtype(0), "RGB"},
        {FourCCSubtype(3), "BITFIELDS"},
        {FourCCSubtype(5), "PNG"},
        {FourCCSubtype(0x00003259), "0x00003259 (  Y2)"},
        {MEDIASUBTYPE_RGB24, "{E436EB7D-524F-11CE-9F53-0020AF0BA770}"},
        {GUID_NULL, "GUID_NULL"},
    };
    for (const SubtypeCase& c : cases) {
        EXPECT_STREQ(GetSubtypeName(c.subtype), c.name);
    }
}

TEST(MediaTypeNames, MajorAndFormatNames) {
    EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_Video), "MEDIATYPE_Video");
    EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_Timecode), "MEDIATYPE_Timecode");
    EXPECT_STREQ(GetMajorTypeName(MEDIATYPE_URL_STREAM), "MEDIATYPE_URL_STREAM");
    // A GUID that isn't a known major type falls back to its registry-style text.
    EXPECT_STREQ(GetMajorTypeName(MEDIASUBTYPE_RGB24), "{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
    EXPECT_STREQ(GetFormatTypeName(FORMAT_DolbyAC3), "FORMAT_DolbyAC3");
    EXPECT_STREQ(GetFormatTypeName(FORMAT_MPEGStreams), "FORMAT_MPEGStreams");
    EXPECT_STREQ(GetFormatTypeName(FORMAT_QGRYVideoInfo), "FORMAT_QGRYVideoInfo");
    EXPECT_STREQ(GetFormatTypeName(GUID_NULL), "GUID_NULL");
}

TEST(MediaTypeNames, AnswersRotateThroughFourSlots) {
    const GUID guids[5] = {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB8,
                           MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555};
    const char* answers[5];
    for (int i = 0; i < 5; ++i) {
        answers[i] = GetGuidText(guids[i]);
    }
    // These checks compare addresses, not texts: four calls in a row get different buffers. A
    // caller can therefore hold a returned pointer through the next three calls, and the fourth
    // overwrites it.
    EXPECT_NE(answers[0], answers[1]);
    EXPECT_NE(answers[0], answers[3]);
    EXPECT_EQ(answers[0], answers[4]); // the fifth answer reuses the first slot
    // The fourth slot still holds the RGB565 text, so the fifth call touched the first slot alone.
    EXPECT_STREQ(answers[3], "{E436EB7B-524F-11CE-9F53-0020AF0BA770}");
}

} // namespace
