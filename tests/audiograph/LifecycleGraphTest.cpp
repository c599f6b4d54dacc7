#include "TempoFileGraph.h"
#include "baseclasses/Unknown.h"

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
        m_mediaControl.Reset();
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
        EXPECT_EQ(m_objectsBefore, GetModuleObjectCount()) << "cycle " << cycle;
    }
}

} // namespace
