/*
 * Runs the media type operations over format blocks that end at a no-access page, so a read past
 * cbFormat crashes the test instead of passing unnoticed. ExerciseAll makes the calls and ignores
 * their results. One test feeds it blocks of 0 to 300 bytes with three fill values, another feeds
 * it plausible headers with false sizes, and the last checks the page protection the others rely
 * on.
 */
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>

#include "common/Guids.h"
#include "diag/Trace.h"
#include "media/MediaTypeConverter.h"
#include "media/MediaTypeDescription.h"
#include "media/MediaTypeEquivalence.h"
#include "media/VideoTypeBuilder.h"

namespace {

// Every operation on a media type, run over blocks of every size up to past the largest
// structure, with field values that claim far more than the block holds. The block ends at a
// no-access page, so any read past cbFormat ends the test with an access violation.
void ExerciseAll(const AM_MEDIA_TYPE& mt, const AM_MEDIA_TYPE& other) {
    CMediaTypeConverter::IsValidInputMediaType(&mt);
    CMediaTypeConverter::GetMediaTypeSize(mt);
    CMediaTypeConverter::GetVideoFormatCode(mt);
    CMediaTypeConverter::GetBitmapInfoHeader(mt);
    VIDEOINFOHEADER header;
    CMediaTypeConverter::NormalizeVideoHeader(mt, &header);
    VideoGeometry geometry;
    CMediaTypeConverter::GetVideoGeometry(mt, &geometry);
    DescribeMediaType(&mt);
    AreMediaTypesEqual(mt, other);
    // Compared in both orders, so that each block is read once as the first argument and once as
    // the second.
    AreMediaTypesEqual(other, mt);
}

TEST(FormatBlockBounds, NoOperationReadsPastTheBlock) {
    const GUID formatTypes[] = {FORMAT_VideoInfo, FORMAT_VideoInfo2,    FORMAT_MPEG2Video,
                                FORMAT_MPEGVideo, FORMAT_QGRYVideoInfo, FORMAT_WaveFormatEx,
                                FORMAT_None};
    const GUID subtypes[] = {MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB1, FourCCSubtype(FOURCC_QGRY),
                             FourCCSubtype(MakeFourCC('Y', 'U', 'Y', '2'))};
    const BYTE fills[] = {0x00, 0x7F, 0xFF};
    // TraceFlags is shared by the whole process, so it is put back after the loops for the tests
    // that follow.
    const DWORD saved = TraceFlags;
    TraceFlags = saved | TRACE_ENABLED; // the warning and MPEG-2 target paths run too
    int runs = 0;
    for (const GUID& formatType : formatTypes) {
        for (const GUID& subtype : subtypes) {
            for (BYTE fill : fills) {
                for (ULONG size = 0; size <= 300; ++size) {
                    auto type = MakeFilledType(MEDIATYPE_Video, subtype, formatType, size, fill);
                    // This block has 88 to 238 bytes: longer than the first up to size 174, equal
                    // at 175 and 176, then shorter. The comparison thus meets the short block on
                    // either side.
                    auto other = MakeFilledType(MEDIATYPE_Video, subtype, FORMAT_VideoInfo2,
                                                size / 2 + 88, fill);
                    ExerciseAll(type->Type(), other->Type());
                    ++runs;
                }
            }
        }
    }
    TraceFlags = saved;
    // Shows that no combination was skipped: 25,284 runs.
    EXPECT_EQ(runs, 7 * 4 * 3 * 301);
}

// Plausible headers whose colour-table and header-size claims run past a tight block.
TEST(FormatBlockBounds, HeaderClaimsBeyondTheBlock) {
    struct Claim {
        DWORD headerSize;
        DWORD clrUsed;
        WORD bits;
    };
    // With 8 bits, a biClrUsed of 0 stands for 256 entries, or 1,024 bytes. The value 0x40000000
    // times 4 wraps to 0 in 32 bits, so a careless sum would find that the table fits.
    const Claim claims[] = {{40, 256, 8},        {40, 0, 8},  {40, 0xFFFFFFFF, 8},
                            {0xFFFFFFFF, 0, 8},  {84, 0, 16}, {0x7FFFFFFF, 1, 1},
                            {44, 0x40000000, 12}};
    const GUID subtypes[] = {MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB4, FourCCSubtype(FOURCC_QGRY)};
    const GUID formatTypes[] = {FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_QGRYVideoInfo};
    for (const Claim& claim : claims) {
        for (const GUID& subtype : subtypes) {
            for (const GUID& formatType : formatTypes) {
                VideoTypeDesc desc;
                desc.subtype = subtype;
                desc.formatType = formatType;
                desc.headerSize = claim.headerSize;
                desc.clrUsed = claim.clrUsed;
                desc.bitCount = claim.bits;
                desc.compression = IsEqualGUID(subtype, MEDIASUBTYPE_RGB8) ? BI_RGB : FOURCC_QGRY;
                desc.sizeImage = 0;
                auto type = MakeVideoType(desc);
                // The two types differ in biSizeImage only, so their comparison cannot stop early
                // at the subtype or format type.
                desc.sizeImage = 1;
                auto other = MakeVideoType(desc);
                ExerciseAll(type->Type(), other->Type());
                EXPECT_NE(CMediaTypeConverter::IsValidInputMediaType(type->Get()), S_FALSE);
            }
        }
    }
}

} // namespace

namespace {

TEST(FormatBlockBounds, BlocksEndAtANoAccessPage) {
    // The sizes cover an empty block, a block just under one 4 KB page, one that fills it exactly
    // and one that runs into a second page.
    for (ULONG size : {0u, 1u, 88u, 4095u, 4096u, 5000u}) {
        auto type = MakeFilledType(MEDIATYPE_Video, GUID_NULL, FORMAT_VideoInfo, size, 0);
        MEMORY_BASIC_INFORMATION after = {};
        ASSERT_NE(VirtualQuery(type->Block() + size, &after, sizeof(after)), 0u);
        EXPECT_EQ(after.Protect, static_cast<DWORD>(PAGE_NOACCESS)) << size;
        MEMORY_BASIC_INFORMATION last = {};
        // An empty block has no last byte to look at; its pointer is already at the no-access
        // page.
        if (size > 0) {
            ASSERT_NE(VirtualQuery(type->Block() + size - 1, &last, sizeof(last)), 0u);
            EXPECT_EQ(last.Protect, static_cast<DWORD>(PAGE_READWRITE)) << size;
        }
    }
}

} // namespace
