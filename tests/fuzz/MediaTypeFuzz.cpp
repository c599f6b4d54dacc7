/*
 * Generates video-like media types from seeded random numbers and runs them through the code that
 * reads, copies, compares and accepts them. The first test works on single types: it calls each
 * reader on the type and on copies of it, then checks that the input pin and CMediaTypeConverter
 * agree on acceptance. The second keeps only the types the converter accepts and uses them to
 * connect a source, the rate filter and a sink in a real graph. Generated blocks end at a guard
 * page and task memory is guarded during both tests, so many of the checks are simply that no call
 * faults.
 */
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "baseclasses/MediaType.h"
#include "common/Guids.h"
#include "filter/DynRateCtrl.h"
#include "media/MediaTypeConverter.h"
#include "media/MediaTypeDescription.h"
#include "media/MediaTypeEquivalence.h"
#include "support/GuardedTaskMemory.h"
#include "support/RateChain.h"
#include "support/TestGraph.h"
#include "support/TestPushSource.h"
#include "support/TestSink.h"

using Microsoft::WRL::ComPtr;

namespace {

// A generated media type whose format block ends at a guard page.
class FuzzMediaType {
public:
    explicit FuzzMediaType(FuzzRandom& random);
    const AM_MEDIA_TYPE* Get() const { return &m_type; }

private:
    std::vector<BYTE> MakeBlock(FuzzRandom& random);

    // The type only borrows its format block from m_block. Code that needs to own or free a type
    // must take a copy, as CMediaType and CreateMediaType do.
    AM_MEDIA_TYPE m_type = {};
    std::unique_ptr<GuardedBlock> m_block;
};

GUID Pick(FuzzRandom& random, std::initializer_list<const GUID*> known) {
    // One choice more than the list has entries stands for a random GUID: with three entries, 3 is
    // the random one. Repeating an entry raises its share, as the constructor does with
    // MEDIATYPE_Video.
    const uint32_t choice = random.Below(static_cast<uint32_t>(known.size()) + 1);
    if (choice < known.size()) {
        return **(known.begin() + choice);
    }
    GUID guid;
    const std::vector<BYTE> bytes = random.Bytes(sizeof(guid));
    std::memcpy(&guid, bytes.data(), sizeof(guid));
    return guid;
}

// Sizes around the minima of the format blocks, and some of any size.
ULONG PickBlockSize(FuzzRandom& random) {
    // Among these are the minima that MinimumBlock returns (88, 112, 136 and 144), some with the
    // size just below, so that checks off by one byte show up.
    static const ULONG kEdges[] = {0,   1,   16,  47,  48,  87,  88,  89,   111,
                                   112, 135, 136, 143, 144, 148, 152, 1112, 1114};
    if (random.OneIn(4)) {
        return random.Below(4096);
    }
    const ULONG edge = kEdges[random.Below(sizeof(kEdges) / sizeof(kEdges[0]))];
    // Two times in three up to 4 bytes are added, so 88 becomes 88 to 92 and sizes that are not a
    // multiple of four occur too.
    return random.OneIn(3) ? edge : edge + random.Below(5);
}

// A 32-bit field: mostly plausible, sometimes extreme.
LONG PickLong(FuzzRandom& random) {
    static const LONG kExtremes[] = {
        0, 1, -1, 2, 3, 0x7FFFFFFF, static_cast<LONG>(0x80000000), 0x10000, 0x40000000, -0x10000};
    if (random.OneIn(3)) {
        return kExtremes[random.Below(sizeof(kExtremes) / sizeof(kExtremes[0]))];
    }
    // Gives -100 to 1899, so small negative values belong to the ordinary cases as well.
    return static_cast<LONG>(random.Below(2000)) - 100;
}

// The bit depth and compression that a subtype's frames have, so that many generated types
// are plausible enough to reach the readers behind the validation.
WORD MatchingBits(const GUID& subtype) {
    const struct {
        const GUID* subtype;
        WORD bits;
    } table[] = {{&MEDIASUBTYPE_YUY2, 16},  {&MEDIASUBTYPE_UYVY, 16},  {&MEDIASUBTYPE_RGB565, 16},
                 {&MEDIASUBTYPE_RGB24, 24}, {&MEDIASUBTYPE_RGB32, 32}, {&MEDIASUBTYPE_RGB8, 8},
                 {&MEDIASUBTYPE_YV12, 12},  {&MEDIASUBTYPE_NV12, 12},  {&MEDIASUBTYPE_RGB1, 1}};
    for (const auto& entry : table) {
        if (*entry.subtype == subtype) {
            return entry.bits;
        }
    }
    // A subtype outside the table, such as a random GUID, still gets a depth that is common in
    // video.
    return 16;
}

LONG MatchingCompression(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB565) {
        return BI_BITFIELDS;
    }
    if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 ||
        subtype == MEDIASUBTYPE_RGB8 || subtype == MEDIASUBTYPE_RGB1) {
        return BI_RGB;
    }
    // For subtypes made from a FourCC, Data1 is that code, which is also what biCompression holds:
    // YUY2 gives 0x32595559. A random GUID gives a random compression.
    return static_cast<LONG>(subtype.Data1);
}

FuzzMediaType::FuzzMediaType(FuzzRandom& random) {
    m_type.majortype = Pick(random, {&MEDIATYPE_Video, &MEDIATYPE_Video, &MEDIATYPE_Audio});
    m_type.subtype = Pick(random, {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,
                                   &MEDIASUBTYPE_RGB8, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_UYVY,
                                   &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_RGB1});
    m_type.formattype =
        Pick(random, {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEG2Video, &FORMAT_MPEGVideo,
                      &FORMAT_QGRYVideoInfo, &FORMAT_WaveFormatEx, &FORMAT_None});
    m_type.bFixedSizeSamples = random.OneIn(2);
    m_type.bTemporalCompression = random.OneIn(4);
    // The usual size is 4194304 to 8388607 bytes, far more than the largest ordinary frame made
    // here: 128 x 64 pixels at 32 bits take 32768. A refusal is then seldom due to the sample
    // size.
    m_type.lSampleSize = random.OneIn(4) ? static_cast<ULONG>(PickLong(random))
                                         : (1u << 22) + random.Below(1u << 22);
    // MakeBlock reads formattype and subtype to place and fill the header, so both must be set
    // before this call.
    const std::vector<BYTE> block = MakeBlock(random);
    m_block = std::make_unique<GuardedBlock>(block.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!block.empty()) {
        std::memcpy(m_block->Data(), block.data(), block.size());
    }
    m_type.cbFormat = static_cast<ULONG>(block.size());
    // Even an empty block points at the guard page.
    m_type.pbFormat = m_block->Data();
}

std::vector<BYTE> FuzzMediaType::MakeBlock(FuzzRandom& random) {
    std::vector<BYTE> block = random.Bytes(PickBlockSize(random));
    if (random.OneIn(4)) {
        return block; // noise
    }
    // A plausible header with a few extreme fields, where the block has room.
    const bool second =
        m_type.formattype == FORMAT_VideoInfo2 || m_type.formattype == FORMAT_MPEG2Video;
    // The bitmap header follows the fixed part of the block: 48 bytes in VIDEOINFOHEADER, 72 in
    // VIDEOINFOHEADER2, with which the MPEG-2 block also begins. Formats without a bitmap header
    // are filled at 48 all the same.
    const size_t headerOffset = second ? 72 : 48;
    auto put = [&block](size_t offset, LONG value) {
        // Fields that would cross the end are left out, so a short block carries only the start of
        // a header. With the header at 72, an 88-byte block gets everything up to the bit depth,
        // but the compression at 88 is dropped.
        if (offset + sizeof(value) <= block.size()) {
            std::memcpy(&block[offset], &value, sizeof(value));
        }
    };
    // Ordinary widths are even, 2 to 128, because the YUV subtypes used here share colour samples
    // between two neighbouring pixels; heights run from 1 to 64.
    const LONG width =
        random.OneIn(4) ? PickLong(random) : static_cast<LONG>(2 * (1 + random.Below(64)));
    const LONG height =
        random.OneIn(4) ? PickLong(random) : static_cast<LONG>(1 + random.Below(64));
    // Rectangles: mostly empty (the whole frame), sometimes anything.
    const bool anyRects = random.OneIn(4);
    // Eight 32-bit values fill the source and target rectangles at the start of the block. Each is
    // chosen separately, so a rectangle can mix zeros with extreme edges.
    for (size_t rect = 0; rect < 32; rect += 4) {
        put(rect, anyRects && random.OneIn(2) ? PickLong(random) : 0);
    }
    put(headerOffset, random.OneIn(5) ? PickLong(random) : 40); // biSize
    put(headerOffset + 4, width);
    put(headerOffset + 8, random.OneIn(2) ? height : -height);
    const WORD bits[] = {1, 4, 8, 12, 16, 24, 32, 0, 9, 65535};
    // biPlanes and biBitCount are 16 bits each and adjacent, so they are written as one pair. Half
    // the time the depth fits the subtype; otherwise it is any of the list, including 0, 9 and
    // 65535.
    const WORD planesAndBits[2] = {1, random.OneIn(2) ? MatchingBits(m_type.subtype)
                                                      : bits[random.Below(10)]};
    if (headerOffset + 16 <= block.size()) {
        std::memcpy(&block[headerOffset + 12], planesAndBits, sizeof(planesAndBits));
    }
    // The matching value can repeat one of the fixed ones: for RGB24 it is BI_RGB, which then
    // fills two of the four places.
    const LONG compressions[] = {MatchingCompression(m_type.subtype), BI_RGB, BI_BITFIELDS,
                                 PickLong(random)};
    put(headerOffset + 16, compressions[random.Below(4)]);
    put(headerOffset + 20, PickLong(random));                       // biSizeImage
    put(headerOffset + 32, random.OneIn(2) ? PickLong(random) : 0); // biClrUsed
    if (m_type.formattype == FORMAT_MPEG2Video && block.size() >= 136) {
        put(128, random.OneIn(2) ? PickLong(random) : 0); // cbSequenceHeader
    }
    return block;
}

// The smallest block for each accepted format: 48 + 40 bytes for the first header, 72 + 40 for the
// second, and 24 more for MPEG-2. Zero means that the format is not one the filter may accept.
ULONG MinimumBlock(const GUID& formatType) {
    if (formatType == FORMAT_VideoInfo) {
        return 88;
    }
    if (formatType == FORMAT_VideoInfo2) {
        return 112;
    }
    if (formatType == FORMAT_MPEG2Video) {
        return 136;
    }
    if (formatType == FORMAT_QGRYVideoInfo) {
        return 144;
    }
    return 0;
}

// An accepted type must be video with one of the video blocks, at least of its minimum size.
void ExpectAcceptable(const AM_MEDIA_TYPE& type) {
    EXPECT_EQ(MEDIATYPE_Video, type.majortype);
    const ULONG minimum = MinimumBlock(type.formattype);
    // Without this check an unexpected format would pass, since every size is at least the minimum
    // of 0.
    EXPECT_NE(0u, minimum) << "accepted a type of format " << GetGuidText(type.formattype);
    EXPECT_GE(type.cbFormat, minimum);
}

// Every reader of a media type, on the type and on the module's own copies of it.
void ReadEverywhere(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& other) {
    CMediaType copy(type);
    CMediaType assigned;
    // Assigning to an existing object takes a different path from copy construction, so both
    // copies go through the readers.
    assigned = copy;
    AM_MEDIA_TYPE* created = CreateMediaType(&type);
    // The original sits in the generated block, while the copies have blocks allocated by the
    // module. The casts give the list a single element type.
    for (const AM_MEDIA_TYPE* subject : {&type, static_cast<const AM_MEDIA_TYPE*>(&copy),
                                         static_cast<const AM_MEDIA_TYPE*>(&assigned),
                                         static_cast<const AM_MEDIA_TYPE*>(created)}) {
        if (subject == nullptr) {
            continue;
        }
        // Results are ignored from here to the end of the loop: what counts is that no reader
        // touches memory outside the block, whatever the header claims.
        DescribeMediaType(subject);
        AreMediaTypesEqual(*subject, other);
        // Compared in both orders, so that each type is once the left and once the right operand
        // with its own block size.
        AreMediaTypesEqual(other, *subject);
        AreVideoTypesEquivalent(*subject, type);
        VideoInfoFields fields;
        GetVideoInfoFields(*subject, &fields);
        CMediaTypeConverter::GetMediaTypeSize(*subject);
        CMediaTypeConverter::GetVideoFormatCode(*subject);
        VIDEOINFOHEADER header;
        CMediaTypeConverter::NormalizeVideoHeader(*subject, &header);
        VideoGeometry geometry;
        CMediaTypeConverter::GetVideoGeometry(*subject, &geometry);
        CMediaTypeConverter::GetBitmapInfoHeader(*subject);
    }
    EXPECT_TRUE(copy == assigned);
    if (created != nullptr) {
        DeleteMediaType(created);
    }
}

TEST(FuzzTarget, DISABLED_MediaTypes) {
    InstallCrashReport();
    // Declared before the filter and the pin, so it is destroyed after them and their memory is
    // still allocated and released under the guard.
    GuardedTaskMemoryScope guarded;
    ASSERT_TRUE(guarded.Active()) << "the platform refused the malloc spy";
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IPin> input = FirstPin(filter.Get(), PINDIR_INPUT);
    ASSERT_TRUE(input);
    const long guardedBefore = GuardedTaskMemoryScope::GuardedAllocations();
    const int cases = FuzzCases(3000);
    int refused = 0;
    int ran = 0;
    for (int i = 0; i < cases; ++i) {
        ++ran;
        const uint64_t seed = FuzzSeed(1, i);
        FuzzCaseScope scope("media type", seed);
        FuzzRandom random(seed);
        // Both types come from the same generator, so one seed reproduces the pair; changing the
        // order or number of draws changes what existing seeds produce.
        FuzzMediaType type(random);
        FuzzMediaType other(random);
        ReadEverywhere(*type.Get(), *other.Get());
        const HRESULT accepted = input->QueryAccept(type.Get());
        const HRESULT valid = CMediaTypeConverter::IsValidInputMediaType(type.Get());
        // Only S_OK counts as acceptance. The two calls may refuse with different codes.
        EXPECT_EQ(valid == S_OK, accepted == S_OK);
        if (accepted == S_OK) {
            ExpectAcceptable(*type.Get());
        } else {
            ++refused;
        }
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    // The module's copies did go to guarded memory.
    EXPECT_GT(GuardedTaskMemoryScope::GuardedAllocations(), guardedBefore);
    ReportCases("media types", ran, refused);
}

// Connects source -> filter -> sink with each accepted generated type and reads the
// connection through the filter's pins and automation answers.
TEST(FuzzTarget, DISABLED_FilterConnections) {
    InstallCrashReport();
    GuardedTaskMemoryScope guarded;
    ASSERT_TRUE(guarded.Active());
    const int cases = FuzzCases(1500);
    int connected = 0;
    int tried = 0;
    for (int i = 0; i < cases; ++i) {
        const uint64_t seed = FuzzSeed(2, i);
        FuzzCaseScope scope("connection", seed);
        FuzzRandom random(seed);
        FuzzMediaType type(random);
        // Refused types are skipped before anything is built and do not count as tried.
        if (CMediaTypeConverter::IsValidInputMediaType(type.Get()) != S_OK) {
            continue;
        }
        ++tried;
        ComPtr<IGraphBuilder> graph = CreateFilterGraph();
        ASSERT_TRUE(graph);
        // The raw pointer reaches AddMediaType, which IBaseFilter does not have; the ComPtr holds
        // the reference. The sink is made the same way.
        auto* source = new CTestPushSource();
        ComPtr<IBaseFilter> sourceFilter = source;
        auto* sink = new CTestSink();
        ComPtr<IBaseFilter> sinkFilter = sink;
        source->AddMediaType(CMediaType(*type.Get()));
        ComPtr<IBaseFilter> filter = NewRateControlFilter();
        ASSERT_TRUE(filter);
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(sourceFilter.Get(), L"Source"));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(filter.Get(), L"Rate"));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(sinkFilter.Get(), L"Sink"));
        const HRESULT in =
            graph->ConnectDirect(FirstPin(sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                 FirstPin(filter.Get(), PINDIR_INPUT).Get(), type.Get());
        // The output is connected only after the input has succeeded; otherwise the input's error
        // is carried over. A failed connection is no test failure, it only lowers the connected
        // count.
        const HRESULT out =
            SUCCEEDED(in)
                ? graph->ConnectDirect(FirstPin(filter.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPin(sinkFilter.Get(), PINDIR_INPUT).Get(), nullptr)
                : in;
        connected += SUCCEEDED(out) ? 1 : 0;
        ComPtr<IQMMCommon> common;
        ASSERT_HRESULT_SUCCEEDED(filter.As(&common));
        LONG value = 0;
        // Asked even when a connection failed, so the answers for an unconnected filter are
        // exercised too. The values themselves are not checked.
        common->get_InWidth(0, &value);
        common->get_InHeight(0, &value);
        common->get_InBits(0, &value);
        common->get_OutWidth(0, &value);
        common->get_OutHeight(0, &value);
        common->get_OutBits(0, &value);
        common->get_InputAspectRatioX(0, &value);
        common->get_InputAspectRatioY(0, &value);
        common->get_InputPinStreamType(0, &value);
        BSTR subtype = nullptr;
        if (SUCCEEDED(common->get_InputPinStreamSubType(0, &subtype))) {
            SysFreeString(subtype);
        }
        for (PIN_DIRECTION direction : {PINDIR_INPUT, PINDIR_OUTPUT}) {
            AM_MEDIA_TYPE connection = {};
            if (SUCCEEDED(FirstPin(filter.Get(), direction)->ConnectionMediaType(&connection))) {
                DescribeMediaType(&connection);
                // ConnectionMediaType fills a structure on the stack, so only the format block is
                // freed. Next allocates the structure as well, hence DeleteMediaType in the loop
                // below.
                FreeMediaType(connection);
            }
            ComPtr<IEnumMediaTypes> types;
            if (SUCCEEDED(FirstPin(filter.Get(), direction)->EnumMediaTypes(&types))) {
                AM_MEDIA_TYPE* next = nullptr;
                while (types->Next(1, &next, nullptr) == S_OK) {
                    DescribeMediaType(next);
                    DeleteMediaType(next);
                }
            }
        }
        // Removing a filter makes the graph disconnect its pins, so nothing stays connected when
        // the local references end and the next case builds a new graph.
        graph->RemoveFilter(sinkFilter.Get());
        graph->RemoveFilter(filter.Get());
        graph->RemoveFilter(sourceFilter.Get());
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    // If the generator no longer produced an acceptable type, each case would be skipped and the
    // test would pass without connecting anything.
    EXPECT_GT(tried, 0);
    ReportCases("connections", tried, tried - connected);
}

} // namespace
