// The filter between platform filters nobody here wrote: File Source (Async), the
// platform's AVI splitter and decoder, and qedit's Null Renderer.
#include "support/RateFilterGraph.h"
#include "support/TestMedia.h"

using Microsoft::WRL::ComPtr;

// This is a declaration without a value; the definition has to come from a library the test links
// with.
EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

// Counted in units of 100 ns. At rate 2.0 the output side must therefore show 5000000.
constexpr REFERENCE_TIME kClipDuration = 10000000; // 1 s

// The file is looked up among the test media; the name becomes the suffix of the test's name.
struct ClipCase {
    const wchar_t* file;
    const char* name;
};

class PlatformFilters : public testing::TestWithParam<ClipCase> {
protected:
    // Makes the graph and the filter separately; the filter joins the graph in BuildGraph, which
    // leaves the test time to set the rate first.
    void SetUp() override {
        DeleteSavedSettings();
        m_graph = CreateFilterGraph();
        ASSERT_TRUE(m_graph);
        m_filter = NewRateControlFilter();
        ASSERT_TRUE(m_filter);
    }

    void TearDown() override {
        ComPtr<IMediaControl> control;
        // TearDown also runs after a failed SetUp, when there may be no graph.
        if (m_graph && SUCCEEDED(m_graph.As(&control))) {
            // A test that failed midway can leave the graph running, so it is stopped before the
            // members release their references.
            control->Stop();
        }
    }

    // File source -> (splitter, decoder) -> rate filter -> Null Renderer.
    void BuildGraph(const std::wstring& path) {
        ComPtr<IBaseFilter> source;
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddSourceFilter(path.c_str(), L"File", &source));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_filter.Get(), L"Rate"));
        ComPtr<IBaseFilter> renderer;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_PPV_ARGS(&renderer)));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(renderer.Get(), L"Null"));
        // The graph manager's Connect may insert filters between the two pins, which is how the
        // splitter and a decoder get in. The rate filter and the renderer are added beforehand so
        // that their pins can be named here.
        ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                                  FirstPin(m_filter.Get(), PINDIR_INPUT).Get()));
        ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(m_filter.Get(), PINDIR_OUTPUT).Get(),
                                                  FirstPin(renderer.Get(), PINDIR_INPUT).Get()));
    }

    // Plays to the end; the answer is the event code WaitForCompletion gave.
    long PlayToCompletion() {
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        EXPECT_HRESULT_SUCCEEDED(m_graph.As(&control));
        // No __uuidof for IMediaEvent in the headers: ask by id.
        EXPECT_HRESULT_SUCCEEDED(m_graph->QueryInterface(
            IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));
        EXPECT_HRESULT_SUCCEEDED(control->Run());
        long code = 0;
        // Waits at most 20 seconds. On a timeout the call fails and code stays 0, which differs
        // from EC_COMPLETE, so the caller's check fails as well.
        EXPECT_HRESULT_SUCCEEDED(events->WaitForCompletion(20000, &code));
        return code;
    }

    // The cast holds because the filter is created in this process as a CDynRateCtrl, without a
    // proxy in between.
    CRateEngine& Engine() { return static_cast<CDynRateCtrl*>(m_filter.Get())->Engine(); }

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_filter;
};

TEST_P(PlatformFilters, ClipPlaysThroughAtTwiceTheSpeed) {
    const std::wstring path = TestMediaPath(GetParam().file);
    ASSERT_FALSE(path.empty());
    ComPtr<IQMVDynRateCtrl> control;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&control));
    ASSERT_EQ(S_OK, control->put_Rate(2.0));
    BuildGraph(path);

    // Positions through the graph manager see the clip in output time.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&seeking));
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
    EXPECT_EQ(kClipDuration / 2, duration);

    EXPECT_EQ(EC_COMPLETE, PlayToCompletion());
    // Read after completion, when the last frame has passed. The input stop must be the clip's
    // full second and the output stop half of it, with no frame missing from the counter.
    const CRateEngine::Snapshot state = Engine().ReadSnapshot();
    EXPECT_EQ(kTestClipFrames, state.sampleCounter);
    EXPECT_EQ(kClipDuration, state.lastInputStop);
    EXPECT_EQ(kClipDuration / 2, state.lastOutputStop);
}

// Runs the same test once per clip, under names such as
// RateFilter/PlatformFilters.ClipPlaysThroughAtTwiceTheSpeed/Mjpeg.
INSTANTIATE_TEST_SUITE_P(RateFilter, PlatformFilters,
                         testing::Values(ClipCase{L"rgb24.avi", "Rgb24"},
                                         ClipCase{L"yuy2.avi", "Yuy2"},
                                         ClipCase{L"mjpeg.avi", "Mjpeg"}),
                         [](const testing::TestParamInfo<ClipCase>& testCase) {
                             return testCase.param.name;
                         });

} // namespace
