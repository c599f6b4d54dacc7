/*
 * Runs samples and control calls from a test source through CTestInPlaceFilter to a test sink, and
 * compares what each side recorded. The tests cover sample properties and data, the choice between
 * sharing the upstream allocator and copying, the allocator offered to upstream, state changes,
 * flushing, segments and end of stream. Source and sink are configured before the pins connect,
 * because allocators and types are negotiated during connection. Streaming tests then start the
 * graph without a clock, deliver, and only afterwards read the records.
 */
#include <set>

#include "InPlaceGraph.h"

// Defined in libstrmiids; the mingw headers do not declare it.
EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

// One frame in REFERENCE_TIME units of 100 ns: 400000 units are 40 ms, or 25 frames per second.
constexpr REFERENCE_TIME kFrame = 400000;

class StreamingTest : public InPlaceGraph {};

// The four samples combine the optional properties: 0 has time stamps, media times and the sync
// point, 1 has none of them, 2 has time stamps and media times, and 3 has time stamps only.
TEST_F(StreamingTest, SamplesPassWithTheirTimesAndData) {
    AddAndConnect();
    RunWithoutClock();
    std::vector<TestSampleSetup> sent;
    for (int i = 0; i < 4; ++i) {
        // Media times on every other sample; the second sample carries no time stamps.
        TestSampleSetup setup = TestSampleSetup::Frame(i, kFrame, i % 2 == 0);
        // Overrides what Frame set up, so it must come before Deliver; the same setup is then kept
        // as the expectation.
        setup.hasTime = i != 1;
        setup.syncPoint = i == 0;
        ASSERT_EQ(S_OK, m_source->Deliver(setup));
        sent.push_back(setup);
    }
    const std::vector<SampleRecord> received = m_sink->Samples();
    // Must be an assertion, because the loop indexes received by the positions in sent.
    ASSERT_EQ(sent.size(), received.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        if (sent[i].hasTime) {
            EXPECT_EQ(S_OK, received[i].timeResult);
            EXPECT_EQ(sent[i].start, received[i].start);
            EXPECT_EQ(sent[i].stop, received[i].stop);
        } else {
            // A missing time stamp has to stay missing: the filter may not make one up, and start
            // and stop are not compared for this sample.
            EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, received[i].timeResult);
        }
        EXPECT_EQ(sent[i].hasMediaTime, received[i].hasMediaTime);
        if (sent[i].hasMediaTime) {
            EXPECT_EQ(sent[i].mediaStart, received[i].mediaStart);
            EXPECT_EQ(sent[i].mediaStop, received[i].mediaStop);
        }
        EXPECT_EQ(sent[i].syncPoint, received[i].syncPoint);
        // Also an assertion, since the byte loop below relies on the length.
        ASSERT_EQ(sent[i].length, received[i].length);
        for (long b = 0; b < sent[i].length; ++b) {
            ASSERT_EQ(TestPatternByte(sent[i].seed, b), received[i].head[static_cast<size_t>(b)])
                << "byte " << b;
        }
    }
    // Transform runs once per sample even though the data comes out unchanged here.
    EXPECT_EQ(4, m_filter->TransformCount());
}

// Whether the filter shares one allocator or copies into its own, by the upstream read-only
// flag and the filter's modifies-data declaration.
struct AllocatorCase {
    bool readOnly;
    bool modifiesData;
    // Expected outcome, true only when both flags above are set: read-only samples that the filter
    // wants to change.
    bool copies;
};

class AllocatorSharingTest : public InPlaceGraph,
                             public testing::WithParamInterface<AllocatorCase> {};

TEST_P(AllocatorSharingTest, SharesOrCopiesAsTheFlagsDemand) {
    const AllocatorCase& c = GetParam();
    // Has to precede the connection, during which the flag decides which allocator is used.
    m_source->SetReadOnlySamples(c.readOnly);
    AddAndConnect(c.modifiesData);
    EXPECT_EQ(c.copies, m_filter->UsingDifferentAllocators());
    // The same fact seen from outside the filter: when sharing, the sink was told of the very
    // allocator the source uses.
    EXPECT_EQ(c.copies, m_sink->NotifiedAllocator() != m_source->Allocator());
    // A shared allocator keeps its read-only flag downstream; a copy is ours to write.
    EXPECT_EQ(c.readOnly && !c.copies, m_sink->NotifiedReadOnly());

    RunWithoutClock();
    // Because there are more frames than buffers, samples must return to the allocator for the
    // last ones to go out; one kept back by the filter would block delivery.
    const int frames = 5; // more than the source's 3 buffers
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(S_OK, m_source->Deliver(TestSampleSetup::Frame(i, kFrame, true)));
    }
    const std::vector<DeliveryRecord> delivered = m_source->Deliveries();
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(static_cast<size_t>(frames), received.size());
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        const TestSampleSetup setup = TestSampleSetup::Frame(i, kFrame, true);
        const SampleRecord& got = received[static_cast<size_t>(i)];
        const DeliveryRecord& handed = delivered[static_cast<size_t>(i)];
        // The sample pointers are compared frame by frame: equal when the upstream sample itself
        // was passed on, different when a copy was sent.
        EXPECT_EQ(c.copies, got.sample != handed.sample);
        EXPECT_EQ(setup.start, got.start);
        EXPECT_EQ(setup.stop, got.stop);
        EXPECT_TRUE(got.hasMediaTime);
        EXPECT_EQ(setup.mediaStart, got.mediaStart);
        // CTestInPlaceFilter adds 1 to every byte when it modifies data. The casts below make the
        // sum wrap as it does in a byte, so 255 + 1 is expected as 0.
        const BYTE added = c.modifiesData ? 1 : 0;
        EXPECT_EQ(static_cast<BYTE>(TestPatternByte(setup.seed, 0) + added), got.head[0]);
        // The last byte is checked along with the first, so a copy or change that stopped early is
        // noticed.
        EXPECT_EQ(static_cast<BYTE>(TestPatternByte(setup.seed, setup.length - 1) + added),
                  got.head[static_cast<size_t>(setup.length - 1)]);
        // Only a writable upstream buffer may have been changed.
        EXPECT_EQ(!(c.modifiesData && !c.copies), handed.dataUnchanged);
    }
}

// All four flag combinations. With {false, true} the shared buffer is changed in place, so the
// source finds its data altered; with {true, true} the change lands in a copy and the source's
// data stays as it was.
INSTANTIATE_TEST_SUITE_P(Flags, AllocatorSharingTest,
                         testing::Values(AllocatorCase{false, false, false},
                                         AllocatorCase{true, false, false},
                                         AllocatorCase{false, true, false},
                                         AllocatorCase{true, true, true}));

// What the filter's output is connected to when upstream asks the input for an allocator.
enum class Downstream { Nothing, SinkWithAllocator, PlatformNullRenderer };

class AllocatorOfferTest : public InPlaceGraph, public testing::WithParamInterface<Downstream> {};

// Upstream keeps the allocator it made itself, the one it would use connected to the next
// filter directly; the input offers only what the output side shares.
TEST_P(AllocatorOfferTest, InputOffersOnlyTheAllocatorSharedDownstream) {
    AddFilters();
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    // The source has its allocator while the filter's output is still open, so there is something
    // to compare the later offer with.
    ASSERT_TRUE(m_source->Allocator());
    if (GetParam() == Downstream::SinkWithAllocator) {
        ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    } else if (GetParam() == Downstream::PlatformNullRenderer) {
        Microsoft::WRL::ComPtr<IBaseFilter> renderer;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_PPV_ARGS(&renderer)));
        // The renderer has to be in the graph before ConnectDirect can connect its pin. The null
        // media type below leaves the choice of type to the pins.
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(renderer.Get(), L"Null Renderer"));
        ASSERT_HRESULT_SUCCEEDED(m_graph->ConnectDirect(
            Pin(m_filterBase, PINDIR_OUTPUT).Get(), Pin(renderer, PINDIR_INPUT).Get(), nullptr));
    }
    Microsoft::WRL::ComPtr<IMemInputPin> input;
    ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_INPUT).As(&input));
    Microsoft::WRL::ComPtr<IMemAllocator> offered;
    const HRESULT hr = input->GetAllocator(&offered);
    if (GetParam() == Downstream::Nothing) {
        // With nothing connected downstream there is no shared allocator to offer, and the output
        // pointer must stay null.
        EXPECT_EQ(VFW_E_NO_ALLOCATOR, hr);
        EXPECT_FALSE(offered);
    } else {
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(m_source->Allocator(), offered.Get());
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, AllocatorOfferTest,
                         testing::Values(Downstream::Nothing, Downstream::SinkWithAllocator,
                                         Downstream::PlatformNullRenderer));

// The second reason to copy: the samples are neither read-only nor modified, but the sink insists
// on an allocator of its own.
TEST_F(StreamingTest, CopiesWhenDownstreamRefusesTheUpstreamAllocator) {
    m_source->SetUseOwnAllocator(true);
    // In order: 4 buffers of 2000 bytes, alignment 1, no prefix.
    m_source->SetAllocatorProperties({4, 2000, 1, 0});
    m_sink->SetRequireOwnAllocator(true);
    AddAndConnect();
    ASSERT_TRUE(m_filter->UsingDifferentAllocators());
    ALLOCATOR_PROPERTIES output = {};
    ASSERT_HRESULT_SUCCEEDED(m_sink->NotifiedAllocator()->GetProperties(&output));
    // At least, not exactly, since an allocator may provide more than was asked for. Fewer bytes
    // could not hold a full upstream sample.
    EXPECT_GE(output.cBuffers, 4);
    EXPECT_GE(output.cbBuffer, 2000);

    RunWithoutClock();
    TestSampleSetup setup = TestSampleSetup::Frame(0, kFrame);
    // Fills the upstream buffer completely, so the copy needs all of the 2000 bytes required
    // above.
    setup.length = 2000;
    ASSERT_EQ(S_OK, m_source->Deliver(setup));
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(1u, received.size());
    EXPECT_NE(m_source->Deliveries()[0].sample, received[0].sample);
    EXPECT_EQ(2000, received[0].length);
    EXPECT_EQ(TestPatternByte(setup.seed, 255), received[0].head[255]);
}

// Read-only samples plus a modifying filter put it into copying mode, as in the last
// AllocatorSharingTest case.
TEST_F(StreamingTest, WhileCopyingTheOutputAcceptsOnlyItsCurrentType) {
    const CMediaType yuy2 = MakeYuy2Type(8, 4);
    m_source->AddMediaType(yuy2);
    m_source->SetReadOnlySamples(true);
    AddAndConnect(true);
    ASSERT_TRUE(m_filter->UsingDifferentAllocators());
    Microsoft::WRL::ComPtr<IPin> output = Pin(m_filterBase, PINDIR_OUTPUT);
    // Before streaming the other type is still acceptable; the same question gets the opposite
    // answer once the graph runs.
    EXPECT_EQ(S_OK, output->QueryAccept(&yuy2));
    RunWithoutClock();
    // Upstream could change to it, but the copies could not follow.
    EXPECT_EQ(S_FALSE, output->QueryAccept(&yuy2));
    EXPECT_EQ(S_OK, output->QueryAccept(&m_type));
}

// Upstream works with 4 buffers while the sink's allocator is limited to 3, so the filter cannot
// get the copy buffers it needs and has to fail the connection instead of streaming with too few.
TEST_F(StreamingTest, OutputConnectionFailsWhenItsOwnAllocatorIsTooSmall) {
    m_source->SetUseOwnAllocator(true);
    m_source->SetAllocatorProperties({4, 1000, 1, 0});
    m_sink->SetRequireOwnAllocator(true);
    m_sink->SetAllocatorBufferLimit(3);
    AddFilters();
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    EXPECT_HRESULT_FAILED(ConnectFilterToSink());
    // The failed attempt must also be undone on the sink's side, not only reported.
    EXPECT_FALSE(m_sink->Pin()->IsConnected());
}

TEST_F(StreamingTest, PauseFromStoppedStartsStreamingUnderBothLocksAndStopEndsIt) {
    AddAndConnect();
    // The leading :: selects the free function; inside the fixture the plain name finds the
    // member, which takes no graph.
    ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
    EXPECT_EQ(1, m_filter->StartCount());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
    // Going from paused to running and back is no new start, so the count remains 1 and nothing
    // has been stopped.
    EXPECT_EQ(1, m_filter->StartCount());
    EXPECT_EQ(0, m_filter->StopCount());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    EXPECT_EQ(1, m_filter->StopCount());
    // Starting from stopped passes through the paused state, which makes this the second start.
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
    EXPECT_EQ(2, m_filter->StartCount());
    // Read last so that it covers both starts. The flag begins as true, so it means something only
    // together with the start count above.
    EXPECT_TRUE(m_filter->LocksHeldAtStart());
}

// With no source, no end of stream can arrive from upstream, so the filter has to send it itself;
// otherwise the sink would wait for data that never comes.
TEST_F(StreamingTest, PauseWithUnconnectedInputSendsEndOfStreamDownstream) {
    // Without an upstream connection there is no type to pass on, so the sink proposes one.
    m_sink->AddPreferredType(m_type);
    AddFilters();
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
    EXPECT_EQ(1, m_sink->EndOfStreamCount());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
    // Still 1: moving on from paused to running must not send it a second time.
    EXPECT_EQ(1, m_sink->EndOfStreamCount());
    EXPECT_EQ(0, m_filter->StartCount());
}

TEST_F(StreamingTest, FlushDiscardsSamplesUntilItEnds) {
    AddAndConnect();
    RunWithoutClock();
    ASSERT_EQ(S_OK, m_source->Deliver(TestSampleSetup::Frame(0, kFrame)));
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverBeginFlush());
    EXPECT_EQ(1, m_sink->BeginFlushCount());
    // S_FALSE is not an error: it tells the source that samples are not wanted at present.
    EXPECT_EQ(S_FALSE, m_source->Deliver(TestSampleSetup::Frame(1, kFrame)));
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverEndFlush());
    EXPECT_EQ(1, m_sink->EndFlushCount());
    ASSERT_EQ(S_OK, m_source->Deliver(TestSampleSetup::Frame(2, kFrame)));
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(2u, received.size());
    // A start of 2 * 400000 = 800000 identifies frame 2; the discarded frame 1 would have started
    // at 400000.
    EXPECT_EQ(2 * kFrame, received[1].start);
}

// The segment's stop of 800 is far below one frame of 400000 units, yet the sample is expected at
// the sink: the segment is passed along and not used to drop samples.
TEST_F(StreamingTest, NewSegmentAndEndOfStreamReachTheSink) {
    AddAndConnect();
    RunWithoutClock();
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverNewSegment(0, 800, 1.0));
    ASSERT_EQ(S_OK, m_source->Deliver(TestSampleSetup::Frame(0, kFrame)));
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverEndOfStream());
    const std::vector<SegmentRecord> segments = m_sink->Segments();
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(0, segments[0].start);
    EXPECT_EQ(800, segments[0].stop);
    EXPECT_EQ(1.0, segments[0].rate);
    // The input pin keeps the segment as it arrived.
    EXPECT_EQ(800, m_filter->InputPin()->CurrentStopTime());
    EXPECT_EQ(1, m_sink->EndOfStreamCount());
    EXPECT_EQ(1u, m_sink->Samples().size());
}

// Delivery after Stop must return a failure, unlike during a flush, where S_FALSE is expected, and
// nothing may reach the sink.
TEST_F(StreamingTest, SamplesAreRefusedOnceStopped) {
    AddAndConnect();
    RunWithoutClock();
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    EXPECT_HRESULT_FAILED(m_source->Deliver(TestSampleSetup::Frame(0, kFrame)));
    EXPECT_TRUE(m_sink->Samples().empty());
}

} // namespace
