#include <ostream>
#include <string>

#include "TempoFileGraph.h"
#include "baseclasses/Unknown.h"
#include "platform/UniqueHandle.h"
#include "support/TestGraph.h"

namespace {

constexpr int kCycles = 3;

class LifecycleGraphTest : public TempoFileGraph {
protected:
    void SetUp() override {
        m_objectsBefore = GetModuleObjectCount();
        TempoFileGraph::SetUp();
    }

    // Stops the graph and lets go of every filter, as an application closing its player.
    void ReleaseAll() {
        ASSERT_HRESULT_SUCCEEDED(StopGraph("IMediaControl::Stop before the release"));
        m_control.Reset();
        m_filter.Reset();
        m_middle.Reset();
        m_mediaControl.Reset();
        m_mediaEvent.Reset();
        m_graph.Reset();
        m_sink = nullptr;
        m_sinkFilter.Reset();
    }

    LONG m_objectsBefore = 0;
};

// Create, connect, run to the end, stop, release, a few times over, each cycle in a graph of
// its own: every object a cycle made is gone after it, as DllCanUnloadNow would count them.
TEST_F(LifecycleGraphTest, CyclesLeaveNoObjectBehind) {
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle > 0) {
            ASSERT_NO_FATAL_FAILURE(TempoFileGraph::SetUp());
        }
        const CapturedSound out = Stretch(L"tone-s16-stereo.wav", cycle % 2 == 0 ? 1.5 : 0.5);
        EXPECT_GT(out.Frames(), 0U) << "cycle " << cycle;
        ASSERT_NO_FATAL_FAILURE(ReleaseAll());
        if (GraphLeftToPlatform()) {
            GTEST_SKIP() << "the platform's parser kept the graph of cycle " << cycle;
        }
        EXPECT_EQ(m_objectsBefore, GetModuleObjectCount()) << "cycle " << cycle;
    }
}

// Where a graph is stopped while its stream flows: once the sink has `samples` samples.
struct StopPoint {
    const wchar_t* clip;
    int samples;
    const char* name;
};
void PrintTo(const StopPoint& point, std::ostream* os) {
    *os << point.name;
}

class StopMidStreamGraphTest : public TempoFileGraph,
                               public testing::WithParamInterface<StopPoint> {};

// Stopped while the streaming thread is still delivering through the filter, the graph comes
// back from Stop, and plays to its end when it runs again.
TEST_P(StopMidStreamGraphTest, StopReturnsAndTheGraphPlaysOn) {
    const StopPoint& point = GetParam();
    const CUniqueEvent reached(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(reached);
    int received = 0;
    const HANDLE signal = reached.Get();
    const int samples = point.samples;
    m_sink->SetReceiveCallback([&received, signal, samples](const AudioSampleRecord&) {
        if (++received == samples) {
            SetEvent(signal);
        }
    });
    ASSERT_EQ(S_OK, m_control->put_Rate(1.5));
    ASSERT_NO_FATAL_FAILURE(Build(point.clip, m_filter.Get()));
    ASSERT_HRESULT_SUCCEEDED(RunWithoutClock(m_graph.Get()));
    Step("IMediaControl::Run");
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
    Step("waiting for the stop point");
    const bool streaming = WaitForSingleObject(signal, kPlayTimeoutMs) == WAIT_OBJECT_0;
    ASSERT_HRESULT_SUCCEEDED(StopGraph("IMediaControl::Stop in the middle of the stream"));
    ASSERT_TRUE(streaming) << "fewer than " << samples << " samples";
    m_sink->SetReceiveCallback(nullptr);
    m_sink->ClearRecords();
    ASSERT_NO_FATAL_FAILURE(Play());
    EXPECT_GT(Captured().Frames(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Points, StopMidStreamGraphTest,
    testing::Values(StopPoint{L"tone-s16-stereo.wav", 1, "WaveAtTheFirstSample"},
                    StopPoint{L"tone-s16-stereo.wav", 3, "WaveAtTheThirdSample"},
                    StopPoint{L"tone-s16-stereo.wav", 8, "WaveAtTheEighthSample"},
                    StopPoint{L"tone-yuy2-s16-stereo.avi", 1, "AviAtTheFirstSample"},
                    StopPoint{L"tone-yuy2-s16-stereo.avi", 8, "AviAtTheEighthSample"}),
    [](const testing::TestParamInfo<StopPoint>& testCase) {
        return std::string(testCase.param.name);
    });

} // namespace
