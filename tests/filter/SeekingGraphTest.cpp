/*
 * Checks seeking through the rate filter in two settings. The first group uses the test source,
 * which records the seeking calls that reach it, and compares output times at the filter or graph
 * with the input times asked for upstream. The second plays a real clip through platform filters:
 * ClipSeekingGraph builds the graph, StreamWatch switches the rate to 2 part way through and
 * signals passing samples, and the parameterised tests then set another rate, pause, and seek from
 * the renderer. By then the filter's reference points have left zero, so mistakes that a fresh
 * time line would hide can show.
 */
#include <qedit.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "support/RateFilterGraph.h"
#include "support/TestMedia.h"

// Defined in libstrmiids; the mingw headers do not declare them.
EXTERN_C const CLSID CLSID_NullRenderer;
EXTERN_C const CLSID CLSID_SampleGrabber;

using Microsoft::WRL::ComPtr;

namespace {

class SeekingGraphTest : public RateFilterGraph {
protected:
    void SetUp() override {
        RateFilterGraph::SetUp();
        // 1000 units of input: read through the filter at rate 2, the stop and the duration become
        // 500.
        m_source->SetDuration(1000);
    }

    // Asks the graph manager, while OutputPinSeeking asks the filter's pin directly. Both use
    // EXPECT because the ASSERT macros need a function that returns void.
    ComPtr<IMediaSeeking> GraphSeeking() {
        ComPtr<IMediaSeeking> seeking;
        EXPECT_HRESULT_SUCCEEDED(m_graph.As(&seeking));
        return seeking;
    }

    ComPtr<IMediaSeeking> OutputPinSeeking() {
        ComPtr<IMediaSeeking> seeking;
        EXPECT_HRESULT_SUCCEEDED(
            FirstPin(m_filter.Get(), PINDIR_OUTPUT)->QueryInterface(IID_PPV_ARGS(&seeking)));
        return seeking;
    }
};

TEST_F(SeekingGraphTest, GraphPositionsConvertAtRate2) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = GraphSeeking();
    LONGLONG current = 400;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                   nullptr, AM_SEEKING_NoPositioning));
    const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
    ASSERT_FALSE(calls.empty());
    // Output 400 is input 800 at 2x. Only the last call is compared, as the graph manager may seek
    // more than once.
    EXPECT_EQ(800, calls.back().current);

    LONGLONG stop = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetStopPosition(&stop));
    EXPECT_EQ(500, stop);
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
    EXPECT_EQ(500, duration);
}

// Rate 2.0 stays set while the filter is disabled, so values that come through halved or doubled
// would show that the flag was ignored.
TEST_F(SeekingGraphTest, DisabledPassesPositionsUnchanged) {
    AddAndConnect();
    SetRate(2.0);
    SetEnable(false);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    LONGLONG current = 400;
    LONGLONG stop = 900;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                   AM_SEEKING_AbsolutePositioning));
    const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(400, calls[0].current);
    EXPECT_EQ(900, calls[0].stop);
    LONGLONG value = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetStopPosition(&value));
    EXPECT_EQ(900, value);
    // The duration is still the adjusted one: at 1x, nothing played yet, the same.
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&value));
    EXPECT_EQ(1000, value);
}

// Output 301 stands for input 602 at 2x. After the call the caller's variable must hold the output
// time again, not the input time that went upstream.
TEST_F(SeekingGraphTest, SetPositionsWritesBackOutputTimes) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    LONGLONG current = 301;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                   nullptr, AM_SEEKING_NoPositioning));
    EXPECT_EQ(301, current);
    EXPECT_EQ(E_POINTER, seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr,
                                               AM_SEEKING_NoPositioning));
}

// After a segment that began at input 4000 at 2x and played at 1x, the written-back position
// is the output start of the segment the seek begins, never the old segment's mapping.
TEST_F(SeekingGraphTest, WrittenBackPositionIsThatOfTheNewSegment) {
    AddAndConnect();
    SetRate(2.0);
    RunWithoutClock();
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverNewSegment(4000, 8000, 1.0));
    SetRate(1.0);
    DeliverFrames(0, 10);
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    for (const LONGLONG asked : {0LL, 400LL, 3000LL}) {
        LONGLONG current = asked;
        ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                       nullptr, AM_SEEKING_NoPositioning));
        const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
        ASSERT_FALSE(calls.empty());
        EXPECT_GE(current, 0) << asked;
        // Compares with what upstream was really asked for: had that been 800, the caller must
        // read 400.
        EXPECT_EQ(calls.back().current / 2, current) << asked;
    }
}

// The pin answers by itself: frames count as supported even though this source refuses them in the
// next test, bytes do not, and the empty call records show that no question went upstream.
TEST_F(SeekingGraphTest, FormatsOfferedWithoutAskingUpstream) {
    AddAndConnect();
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_BYTE));
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_TRUE(m_source->SeekingCalls("IsFormatSupported").empty());
    EXPECT_EQ(S_FALSE, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    EXPECT_TRUE(m_source->SeekingCalls("SetTimeFormat").empty());
}

// A failed SetTimeFormat must leave the format as it was. Had the filter switched to frames before
// upstream agreed, the stop could come back as the raw 1000 instead of 500.
TEST_F(SeekingGraphTest, RefusedFrameFormatKeepsMediaTimeConversions) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    EXPECT_HRESULT_FAILED(seeking->SetTimeFormat(&TIME_FORMAT_FRAME)); // upstream refuses
    LONGLONG stop = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetStopPosition(&stop));
    EXPECT_EQ(500, stop);
}

// 777 must come back as it is, neither halved nor doubled by the rate of 2, and without a call
// upstream. A null result pointer gives E_POINTER, checked here with null formats as well.
TEST_F(SeekingGraphTest, AbsoluteMediaTimeIsNeverConverted) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    LONGLONG target = 0;
    ASSERT_EQ(S_OK, seeking->ConvertTimeFormat(&target, &TIME_FORMAT_MEDIA_TIME, 777,
                                               &TIME_FORMAT_MEDIA_TIME_ABSOLUTE));
    EXPECT_EQ(777, target);
    EXPECT_TRUE(m_source->SeekingCalls("ConvertTimeFormat").empty());
    EXPECT_EQ(E_POINTER, seeking->ConvertTimeFormat(nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(E_POINTER, seeking->GetDuration(nullptr));
}

TEST_F(SeekingGraphTest, TheSeekingObjectInitialisesOnce) {
    AddAndConnect();
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    ComPtr<ISeekingPassThru> passThru;
    ASSERT_HRESULT_SUCCEEDED(seeking.As(&passThru));
    // The object is already initialised when the pin hands it out, so a second Init has to fail
    // rather than bind it again.
    EXPECT_EQ(E_FAIL, passThru->Init(FALSE, FirstPin(m_filter.Get(), PINDIR_INPUT).Get()));
    // Every seeking query of the pin reaches the same object.
    ComPtr<IMediaSeeking> again = OutputPinSeeking();
    EXPECT_EQ(seeking.Get(), again.Get());
    ComPtr<IMediaPosition> position;
    EXPECT_HRESULT_SUCCEEDED(
        FirstPin(m_filter.Get(), PINDIR_OUTPUT)
            ->QueryInterface(IID_IMediaPosition,
                             reinterpret_cast<void**>(position.GetAddressOf())));
}

// The platform's graph with a real clip: File Source (Async) and splitter, the rate filter,
// the Sample Grabber and the Null Renderer, without a clock.
constexpr REFERENCE_TIME kSecond = 10000000;
// 400000 units of 100 ns, or 40 ms for one frame at 25 frames a second.
constexpr REFERENCE_TIME kClipFrameTime = kSecond / 25;
// Scaling this value by a rate above 1 would overflow, so it has to pass the conversions as a
// marker, not as a time.
constexpr LONGLONG kNoStop = INT64_MAX;
constexpr DWORD kStateTimeoutMs = 20000;

// Sets the rate to 2 once the output time line reaches 1 s, so the reference points move off
// zero; and tells when a sample has passed.
class StreamWatch final : public ISampleGrabberCB {
public:
    // The event is reset by hand and starts unsignalled, so a sample that passes before anyone
    // waits is still seen. The control is borrowed without a reference; the fixture keeps it
    // alive.
    explicit StreamWatch(IQMVDynRateCtrl* control)
        : m_control(control), m_samplePassed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    // Hands out the pointer without AddRef, which would change nothing: the two counting methods
    // return constants and the fixture's unique_ptr owns the object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives in the fixture, longer than the graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // Called on the streaming thread, one sample at a time.
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        // The grabber sits behind the filter, so these are output times. At 1x the 25th frame ends
        // at 25 times 400000, which is 10000000, and triggers the switch.
        if (!m_switched && SUCCEEDED(sample->GetTime(&start, &stop)) && stop >= kSecond) {
            m_switched = true;
            // Runs inside the filter's own delivery of this sample, so put_Rate must not wait for
            // the streaming thread to finish.
            m_control->put_Rate(2.0);
        }
        SetEvent(m_samplePassed.Get());
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    // To be called before the seek, not after it: otherwise the signal of the new segment's first
    // sample could be wiped out and the wait run into its timeout.
    void ForgetSamples() { ResetEvent(m_samplePassed.Get()); }
    // Whether a sample passed since ForgetSamples, within `timeoutMs`.
    bool WaitForSample(DWORD timeoutMs) const {
        return WaitForSingleObject(m_samplePassed.Get(), timeoutMs) == WAIT_OBJECT_0;
    }

private:
    IQMVDynRateCtrl* m_control;
    // Stays true once set, so later samples past 1 s do not undo the rate a test sets after
    // playing.
    bool m_switched = false;
    CUniqueEvent m_samplePassed;
};

// A seek test goes through PlayAtTwoRatesThenSet, ForgetSamples, the seek and
// WaitForSampleAfterSeek in that order; a stop-only test needs no wait, since it moves no
// position.
class ClipSeekingGraph : public testing::Test {
protected:
    void SetUp() override {
        DeleteSavedSettings();
        m_graph = CreateFilterGraph();
        ASSERT_TRUE(m_graph);
        ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_mediaControl));
        m_filter = NewRateControlFilter();
        ASSERT_TRUE(m_filter);
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
    }

    void TearDown() override {
        // TearDown runs even when SetUp gave up early, so the pointer may be null. Stopping first
        // ends the streaming before the members it uses are released.
        if (m_mediaControl) {
            m_mediaControl->Stop();
        }
    }

    // Plays 1 s at 1x and 1 s at 2x (3 s of the clip), sets `rate` while the graph still runs
    // and pauses.
    void PlayAtTwoRatesThenSet(double rate) {
        ASSERT_NO_FATAL_FAILURE(BuildGraph(TestMediaPath(L"yuy2-8s.avi")));
        ASSERT_HRESULT_SUCCEEDED(RunWithoutClock(m_graph.Get()));
        ComPtr<IMediaSeeking> seeking;
        ASSERT_HRESULT_SUCCEEDED(m_graph.As(&seeking));
        LONGLONG start = 0;
        // Set while the rate is still 1.0, so 3 s is the input stop too. The first second of input
        // gives output 0 to 1 s; the other two are squeezed into 1 to 2 s.
        LONGLONG stop = 3 * kSecond;
        ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning,
                                                       &stop, AM_SEEKING_AbsolutePositioning));
        ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
        ComPtr<IMediaEvent> events;
        ASSERT_HRESULT_SUCCEEDED(m_graph->QueryInterface(IID_IMediaEvent, &events));
        long code = 0;
        ASSERT_EQ(S_OK, events->WaitForCompletion(kStateTimeoutMs, &code));
        ASSERT_EQ(EC_COMPLETE, code);
        const CRateEngine::Snapshot played =
            static_cast<CDynRateCtrl*>(m_filter.Get())->Engine().ReadSnapshot();
        // Guards the premise of the tests: the reference point has left zero, and about 3 s of
        // input have become about 2 s of output. Without this a test could pass on a time line
        // that never changed rate.
        ASSERT_GT(played.orig0, 0);
        ASSERT_GT(played.lastInputStop, played.lastOutputStop);

        // Set before leaving the running state, so the change applies to the time line already
        // played; a new start from stopped would reset it.
        ASSERT_EQ(S_OK, m_control->put_Rate(rate));
        ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
        ASSERT_NO_FATAL_FAILURE(WaitUntilRendererPaused());
    }

    void WaitUntilRendererPaused() {
        FILTER_STATE state = State_Stopped;
        // Pause may return before the change of state is done. GetState waits for it, and
        // demanding S_OK rules out the success code for a transition still under way.
        ASSERT_EQ(S_OK, m_renderer->GetState(kStateTimeoutMs, &state));
        ASSERT_EQ(State_Paused, state);
    }

    // The renderer reports itself paused before the seek's first sample is in: a sample
    // that passed after the seek shows that its segment reached the filter.
    void WaitForSampleAfterSeek() {
        ASSERT_TRUE(m_watch->WaitForSample(kStateTimeoutMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilRendererPaused());
    }

    ComPtr<IMediaSeeking> RendererSeeking() {
        ComPtr<IMediaSeeking> seeking;
        EXPECT_HRESULT_SUCCEEDED(m_renderer.As(&seeking));
        return seeking;
    }

    // The splitter's output pin, which the filter passes seeking calls to.
    ComPtr<IMediaSeeking> UpstreamSeeking() {
        ComPtr<IPin> peer;
        EXPECT_HRESULT_SUCCEEDED(FirstPin(m_filter.Get(), PINDIR_INPUT)->ConnectedTo(&peer));
        ComPtr<IMediaSeeking> seeking;
        if (peer) {
            EXPECT_HRESULT_SUCCEEDED(peer.As(&seeking));
        }
        return seeking;
    }

    // Before the graph, so it outlives the grabber that calls it.
    std::unique_ptr<StreamWatch> m_watch;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_mediaControl;
    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMVDynRateCtrl> m_control;
    ComPtr<IBaseFilter> m_renderer;

private:
    void BuildGraph(const std::wstring& clip) {
        ASSERT_FALSE(clip.empty());
        ComPtr<IBaseFilter> source;
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddSourceFilter(clip.c_str(), L"Source", &source));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_filter.Get(), L"Rate"));
        ComPtr<IBaseFilter> grabber;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_SampleGrabber, nullptr,
                                                  CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber)));
        ComPtr<ISampleGrabber> grabbing;
        ASSERT_HRESULT_SUCCEEDED(grabber.As(&grabbing));
        m_watch = std::make_unique<StreamWatch>(m_control.Get());
        // 0 selects SampleCB, which gets the sample itself and so its times; BufferCB is not
        // called and can stay unimplemented.
        ASSERT_HRESULT_SUCCEEDED(grabbing->SetCallback(m_watch.get(), 0));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(grabber.Get(), L"Grabber"));
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_PPV_ARGS(&m_renderer)));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_renderer.Get(), L"Renderer"));
        // The graph puts the splitter in front of the filter.
        ASSERT_NO_FATAL_FAILURE(Connect(source.Get(), m_filter.Get()));
        ASSERT_NO_FATAL_FAILURE(Connect(m_filter.Get(), grabber.Get()));
        ASSERT_NO_FATAL_FAILURE(Connect(grabber.Get(), m_renderer.Get()));
    }

    void Connect(IBaseFilter* from, IBaseFilter* to) {
        ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(from, PINDIR_OUTPUT).Get(),
                                                  FirstPin(to, PINDIR_INPUT).Get()));
    }
};

struct StopOnlyCase {
    double rate;
    LONGLONG stop;
    const char* name;
};

void PrintTo(const StopOnlyCase& testCase, std::ostream* os) {
    *os << testCase.name;
}

class StopOnlyAfterRateChanges : public ClipSeekingGraph,
                                 public testing::WithParamInterface<StopOnlyCase> {};

// A stop alone moves no position: the caller is told the stop it asked for, and the "no
// stop" marker reaches upstream and comes back as itself.
TEST_P(StopOnlyAfterRateChanges, AnswersTheStopAsked) {
    const StopOnlyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PlayAtTwoRatesThenSet(c.rate));
    LONGLONG stop = c.stop;
    ASSERT_HRESULT_SUCCEEDED(RendererSeeking()->SetPositions(
        nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
    if (c.stop == kNoStop) {
        // Compared exactly as integers, because INT64_MAX has no exact double.
        EXPECT_EQ(kNoStop, stop);
        LONGLONG upstreamCurrent = 0;
        LONGLONG upstreamStop = 0;
        ASSERT_HRESULT_SUCCEEDED(UpstreamSeeking()->GetPositions(&upstreamCurrent, &upstreamStop));
        EXPECT_EQ(kNoStop, upstreamStop);
    } else {
        // One unit of slack, 100 ns, for rounding on the way to input time and back.
        EXPECT_NEAR(static_cast<double>(c.stop), static_cast<double>(stop), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(RealClip, StopOnlyAfterRateChanges,
                         testing::Values(StopOnlyCase{0.5, 100 * kSecond, "Half100s"},
                                         StopOnlyCase{1.0, 100 * kSecond, "One100s"},
                                         StopOnlyCase{2.0, 100 * kSecond, "Two100s"},
                                         StopOnlyCase{0.5, kNoStop, "HalfNoStop"},
                                         StopOnlyCase{1.0, kNoStop, "OneNoStop"},
                                         StopOnlyCase{2.0, kNoStop, "TwoNoStop"}),
                         [](const testing::TestParamInfo<StopOnlyCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

struct SeekCase {
    double rate;
    const char* name;
};

void PrintTo(const SeekCase& testCase, std::ostream* os) {
    *os << testCase.name;
}

class SeekAfterRateChanges : public ClipSeekingGraph,
                             public testing::WithParamInterface<SeekCase> {};

// A seek starts a segment that maps its start to the start divided by the rate: the seek
// asks upstream for that start, and the position reads back as the one asked for.
TEST_P(SeekAfterRateChanges, LandsWhereAsked) {
    const double rate = GetParam().rate;
    ASSERT_NO_FATAL_FAILURE(PlayAtTwoRatesThenSet(rate));
    // Seen upstream, 3 s of output is 1.5 s at rate 0.5, 3 s at 1.0 and 6 s at 2.0.
    const LONGLONG target = 3 * kSecond;
    LONGLONG current = target;
    m_watch->ForgetSamples();
    ASSERT_HRESULT_SUCCEEDED(RendererSeeking()->SetPositions(
        &current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    EXPECT_NEAR(static_cast<double>(target), static_cast<double>(current), 1.0);
    ASSERT_NO_FATAL_FAILURE(WaitForSampleAfterSeek());

    LONGLONG upstream = 0;
    ASSERT_HRESULT_SUCCEEDED(UpstreamSeeking()->GetCurrentPosition(&upstream));
    EXPECT_NEAR(static_cast<double>(target) * rate, static_cast<double>(upstream), 1.0);
    LONGLONG position = 0;
    ASSERT_HRESULT_SUCCEEDED(RendererSeeking()->GetCurrentPosition(&position));
    // The position may be off by up to one output frame: 80 ms at rate 0.5, 40 ms at 1.0 and 20 ms
    // at 2.0.
    EXPECT_NEAR(static_cast<double>(target), static_cast<double>(position),
                static_cast<double>(kClipFrameTime) / rate);
}

INSTANTIATE_TEST_SUITE_P(RealClip, SeekAfterRateChanges,
                         testing::Values(SeekCase{0.5, "Half"}, SeekCase{1.0, "One"},
                                         SeekCase{2.0, "Two"}),
                         [](const testing::TestParamInfo<SeekCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
