/*
 * Checks how CMediaType owns, compares and resizes the format block of a media type, and how it
 * holds the type's unknown. Ownership is measured from outside, by reference counts on a real COM
 * object and by comparing block addresses. The comparison tests start from complete RGB24 and YUY2
 * types and change one property at a time, or leave parts unspecified.
 */
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstring>

#include "baseclasses/MediaType.h"
#include "support/TestVideoTypes.h"

namespace {

// The type must hold a VIDEOINFOHEADER block. The pointer leads into that block, so fetch it again
// after anything that may reallocate it.
VIDEOINFOHEADER* VideoInfo(CMediaType& type) {
    return reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
}

// References held on an object, read by adding and dropping one.
ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST(MediaTypeTest, CopiesOwnTheirFormatBlockAndHoldTheirUnknown) {
    CMediaType original = MakeRgb24Type(8, 4);
    // Any COM object does as the type's unknown.
    IUnknown* identity = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_PPV_ARGS(&identity)));
    // A plain assignment to the base structure's field counts nothing, so the reference has to be
    // added by hand; without it the type would later release one it does not own.
    original.pUnk = identity;
    identity->AddRef(); // the reference the type now holds
    {
        CMediaType copy(original);
        CMediaType assigned;
        assigned = original;
        AM_MEDIA_TYPE* created = CreateMediaType(&original);
        ASSERT_NE(nullptr, created);
        EXPECT_EQ(5u, References(identity)); // ours, the original's and three copies
        // The casts give the braced list one element type, since two of the three are CMediaType
        // objects and the third is a bare structure pointer.
        for (const AM_MEDIA_TYPE* type : {static_cast<const AM_MEDIA_TYPE*>(&copy),
                                          static_cast<const AM_MEDIA_TYPE*>(&assigned),
                                          static_cast<const AM_MEDIA_TYPE*>(created)}) {
            // Equal contents at a different address mean a deep copy; a shared block would be
            // freed by more than one owner.
            EXPECT_NE(original.pbFormat, type->pbFormat);
            ASSERT_EQ(original.cbFormat, type->cbFormat);
            EXPECT_EQ(0, std::memcmp(original.pbFormat, type->pbFormat, type->cbFormat));
            EXPECT_EQ(MEDIASUBTYPE_RGB24, type->subtype);
        }
        // Frees the created structure with its block and its reference. The other two copies go at
        // the end of the scope, which takes the count from 5 to 2.
        DeleteMediaType(created);
    }
    EXPECT_EQ(2u, References(identity));
    // Resetting the type also drops its reference, leaving the one in `identity`.
    original.InitMediaType();
    EXPECT_EQ(nullptr, original.pUnk);
    EXPECT_EQ(0u, original.cbFormat);
    EXPECT_EQ(nullptr, original.pbFormat);
    EXPECT_EQ(1u, References(identity));
    identity->Release();
}

TEST(MediaTypeTest, EqualityTreatsEquivalentVideoTypesAsEqual) {
    CMediaType a = MakeRgb24Type(8, 4);
    CMediaType b = MakeRgb24Type(8, 4);
    // Fields that do not change the picture.
    VideoInfo(b)->bmiHeader.biSizeImage = 0;
    VideoInfo(b)->dwBitRate = 123;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    CMediaType taller = MakeRgb24Type(8, 6);
    EXPECT_FALSE(a == taller);
    EXPECT_TRUE(a != taller);
    // Same dimensions, but another subtype and pixel format.
    EXPECT_TRUE(a != MakeYuy2Type(8, 4));
    // Upside down is another picture for RGB.
    CMediaType flipped = MakeRgb24Type(8, 4);
    VideoInfo(flipped)->bmiHeader.biHeight = -4;
    EXPECT_TRUE(a != flipped);
}

// A type that leaves fields open matches when the fields it does give agree. `rgb` fails on the
// subtype, `audio` on the major type, and `otherBlock`, though complete, on its format block:
// height 6 against 4.
TEST(MediaTypeTest, PartialTypesMatchOnWhatTheySpecify) {
    const CMediaType full = MakeYuy2Type(8, 4);
    CMediaType anyVideo(&MEDIATYPE_Video);
    CMediaType yuy2(&MEDIATYPE_Video);
    yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
    CMediaType rgb(&MEDIATYPE_Video);
    rgb.SetSubtype(&MEDIASUBTYPE_RGB24);
    CMediaType audio(&MEDIATYPE_Audio);
    CMediaType otherBlock = MakeYuy2Type(8, 6);

    const struct {
        const CMediaType* partial;
        bool matches;
    } cases[] = {{&anyVideo, true}, {&yuy2, true},   {&full, true},
                 {&rgb, false},     {&audio, false}, {&otherBlock, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.matches, full.MatchesPartial(c.partial));
    }
    EXPECT_TRUE(anyVideo.IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaTypeTest, FormatBufferGrowsKeepingItsBytes) {
    CMediaType type = MakeYuy2Type(8, 4);
    const ULONG size = type.FormatLength();
    const LONG width = VideoInfo(type)->bmiHeader.biWidth;
    BYTE* grown = type.ReallocFormatBuffer(size + 16);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(size + 16, type.FormatLength());
    // Read through VideoInfo again because growing may have moved the block.
    EXPECT_EQ(width, VideoInfo(type)->bmiHeader.biWidth);
    // Index size + 15 is the last of the 16 added bytes, which are expected to be zero.
    EXPECT_EQ(0, grown[size + 15]);

    const BYTE block[3] = {1, 2, 3};
    // SetFormat replaces the block, so the length falls to 3 instead of staying at the grown size.
    ASSERT_TRUE(type.SetFormat(block, sizeof(block)));
    EXPECT_EQ(3u, type.FormatLength());
    EXPECT_EQ(0, std::memcmp(block, type.Format(), sizeof(block)));
    type.ResetFormatBuffer();
    EXPECT_EQ(0u, type.FormatLength());
    EXPECT_EQ(nullptr, type.Format());
}

} // namespace
