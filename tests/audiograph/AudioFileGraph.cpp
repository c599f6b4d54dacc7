/*
 * Plays a clip through a DirectShow graph into a capturing sink and hands back the captured sound,
 * along with the file's own samples to compare it with. A test calls Build, then Play, then
 * Captured; SetUp and TearDown frame them. The test thread and the streaming thread report their
 * steps to one watchdog. Stopping after end of stream may never return, so it runs on a separate
 * thread, and if that thread is abandoned a flag turns later stops into no-ops.
 */
#include "AudioFileGraph.h"

#include <evcode.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/UniqueHandle.h"
#include "support/TestGraph.h"
#include "support/TestMedia.h"
#include "support/WaveFile.h"

using Microsoft::WRL::ComPtr;

namespace {

// Longer than any wait of the test, so only a call that never returns trips the watchdog.
constexpr DWORD kHangLimitMs = 2 * kPlayTimeoutMs;

// Output time of `frames` frames at `samplesPerSecond`, rounded to the nearest unit.
REFERENCE_TIME FramesToTime(size_t frames, unsigned samplesPerSecond) {
    // The cast below truncates, so the added half rounds: one frame at 44100 is 226.76 units, plus
    // 0.5 is 227.26, giving 227.
    const auto units = static_cast<long double>(frames) * kUnitsPerSecond;
    return static_cast<REFERENCE_TIME>(units / samplesPerSecond + 0.5L);
}

// A Stop that has not returned by then is stuck, not slow.
constexpr DWORD kStopLimitMs = kPlayTimeoutMs / 2;

// IMediaControl::Stop on a thread of its own, so a call that never returns can be left to it.
struct StopCall {
    // Its own reference keeps the graph alive for as long as the thread needs it. `result` is read
    // only once the thread has ended.
    ComPtr<IMediaControl> control;
    HRESULT result = E_PENDING;
};

DWORD WINAPI RunStopCall(void* context) {
    auto* call = static_cast<StopCall*>(context);
    call->result = call->control->Stop();
    return 0;
}

// A null filter counts as stopped because Build may be given no middle filter. The timeout of 0
// asks for the state without waiting for a transition, and starting from State_Running means an
// unwritten state does not pass.
bool IsStopped(IBaseFilter* filter) {
    FILTER_STATE state = State_Running;
    return filter == nullptr || (SUCCEEDED(filter->GetState(0, &state)) && state == State_Stopped);
}

} // namespace

void AudioFileGraph::SetUp() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SetCurrentCase(std::string(test->test_suite_name()) + "." + test->name());
    m_watchdog = std::make_unique<Watchdog>(kHangLimitMs);
    m_testSteps = m_watchdog->AddWorker("test");
    Watchdog::Worker* streamingSteps = m_watchdog->AddWorker("streaming");
    Step("creating the graph");
    m_graph = CreateFilterGraph();
    ASSERT_TRUE(m_graph);
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_mediaControl));
    ASSERT_HRESULT_SUCCEEDED(m_graph->QueryInterface(IID_IMediaEvent, &m_mediaEvent));
    m_sink = new CAudioCaptureSink();
    m_sink->ReportStepsTo(streamingSteps);
    m_sinkFilter = m_sink;
}

void AudioFileGraph::TearDown() {
    // Null when SetUp failed before it had the interface; TearDown runs even then.
    if (m_mediaControl) {
        StopGraph("IMediaControl::Stop at the end of the test");
    }
}

HRESULT AudioFileGraph::StopGraph(const char* step) {
    // A Stop is still pending inside this graph, and another could block behind it.
    if (m_graphLeftToPlatform) {
        return S_OK;
    }
    Step(step);
    const HRESULT hr = m_mediaControl->Stop();
    Step("stopped");
    return hr;
}

HRESULT AudioFileGraph::StopAfterCompletion() {
    Step("IMediaControl::Stop after EC_COMPLETE");
    // On the heap, so it can outlive this function if the thread has to be left running.
    auto call = std::make_unique<StopCall>();
    call->control = m_mediaControl;
    CUniqueKernelHandle thread(CreateThread(nullptr, 0, RunStopCall, call.get(), 0, nullptr));
    if (!thread) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (WaitForSingleObject(thread.Get(), kStopLimitMs) == WAIT_OBJECT_0) {
        Step("stopped");
        return call->result;
    }
    // Our filters stop before the parser upstream of them; one still running is our fault,
    // and GetState on one stuck under its lock trips the watchdog.
    Step("IBaseFilter::GetState on our filters after a Stop that did not return");
    if (!IsStopped(m_sinkFilter.Get()) || !IsStopped(m_middle.Get())) {
        return E_ABORT;
    }
    std::fprintf(stderr, "note: the platform's parser did not return from Stop after end of stream "
                         "(our filters had stopped); the graph is left to its thread\n");
    // Leaves a trace in the test results, since the test itself goes on as if the stop had
    // succeeded.
    RecordProperty("platform_stop_hang", 1);
    m_graphLeftToPlatform = true;
    // The thread still uses the call and, through it, the graph: both stay alive with it.
    (void)call.release();
    return S_OK;
}

void AudioFileGraph::Build(const wchar_t* clip, IBaseFilter* middle) {
    m_middle = middle;
    const std::wstring path = TestMediaPath(clip);
    ASSERT_FALSE(path.empty()) << "QMV_BUILD_DIR is not set";
    Step("building the graph");
    ComPtr<IBaseFilter> source;
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddSourceFilter(path.c_str(), L"Source", &source));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sinkFilter.Get(), L"Capture"));
    // Connect may insert filters such as the parser between the source and `first`. The link from
    // the middle filter to the sink uses ConnectDirect, which adds nothing, so the sink captures
    // exactly what the filter under test puts out.
    IBaseFilter* first = middle != nullptr ? middle : m_sinkFilter.Get();
    if (middle != nullptr) {
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(middle, L"Under test"));
    }
    ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                              FirstPin(first, PINDIR_INPUT).Get()));
    if (middle != nullptr) {
        ASSERT_HRESULT_SUCCEEDED(
            m_graph->ConnectDirect(FirstPin(middle, PINDIR_OUTPUT).Get(),
                                   FirstPin(m_sinkFilter.Get(), PINDIR_INPUT).Get(), nullptr));
    }
}

void AudioFileGraph::Play() {
    // With no clock nothing waits for its presentation time, so the clip plays as fast as the
    // filters can work.
    ASSERT_HRESULT_SUCCEEDED(RunWithoutClock(m_graph.Get()));
    Step("IMediaControl::Run");
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
    Step("waiting for end of stream");
    const bool ended = m_sink->WaitForEndOfStream(kPlayTimeoutMs);
    // Stopped the moment the sink has end of stream, the platform's parser can miss its
    // thread's exit and wait for it forever; the graph's EC_COMPLETE comes later.
    Step("waiting for EC_COMPLETE");
    long completion = 0;
    // Without end of stream there is no point in spending a second timeout on EC_COMPLETE.
    const HRESULT completed =
        ended ? m_mediaEvent->WaitForCompletion(static_cast<long>(kPlayTimeoutMs), &completion)
              : E_ABORT;
    // The graph is stopped before `ended` and `completed` are asserted, so a failed play does not
    // leave it running.
    ASSERT_HRESULT_SUCCEEDED(completed == S_OK
                                 ? StopAfterCompletion()
                                 : StopGraph("IMediaControl::Stop without EC_COMPLETE"));
    ASSERT_TRUE(ended) << "no end of stream";
    ASSERT_EQ(S_OK, completed) << "no EC_COMPLETE from the graph";
    // WaitForCompletion also answers S_OK when playback ended by an error or user abort; only the
    // event code tells them apart.
    EXPECT_EQ(EC_COMPLETE, completion);
    EXPECT_EQ(1, m_sink->EndOfStreamCount());
}

CapturedSound AudioFileGraph::Captured() const {
    CapturedSound sound;
    EXPECT_TRUE(ReadPcmLayout(m_sink->FormatBlock(), &sound.layout));
    sound.data = m_sink->Data();
    sound.samples = m_sink->Samples();
    return sound;
}

FileSound ReadTestSound(const wchar_t* clip) {
    FileSound sound;
    WaveFileChunks chunks;
    EXPECT_TRUE(ReadWaveFile(TestMediaPath(clip), &chunks));
    EXPECT_TRUE(ReadPcmLayout(chunks.format, &sound.layout));
    sound.data = std::move(chunks.data);
    return sound;
}

// Each start is held against two expectations: the previous sample's stop, within allowedGap, and
// the time of all frames before it, within one unit of rounding. The second catches drift that
// small gaps hide. At 44100, 100 frames round to 22676 units, so ten such durations add up to
// 226760, while 1000 frames are 226757; stamps made by adding rounded durations would therefore
// fail. An empty capture fails too.
testing::AssertionResult TimesFollowTheBytes(const CapturedSound& sound, REFERENCE_TIME firstStart,
                                             REFERENCE_TIME allowedGap) {
    if (sound.samples.empty()) {
        return testing::AssertionFailure() << "no sample";
    }
    const unsigned rate = sound.layout.samplesPerSecond;
    REFERENCE_TIME expectedStart = firstStart;
    size_t framesBefore = 0;
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        const AudioSampleRecord& sample = sound.samples[i];
        const size_t frames = sound.layout.Frames(static_cast<size_t>(sample.length));
        const REFERENCE_TIME fromStart = firstStart + FramesToTime(framesBefore, rate);
        const REFERENCE_TIME duration = FramesToTime(frames, rate);
        if (FAILED(sample.timeResult)) {
            return testing::AssertionFailure() << "sample " << i << " has no time";
        }
        if (std::llabs(sample.start - expectedStart) > allowedGap ||
            std::llabs(sample.start - fromStart) > 1 ||
            std::llabs(sample.stop - sample.start - duration) > 1) {
            return testing::AssertionFailure()
                   << "sample " << i << " of " << sound.samples.size() << ": " << sample.start
                   << ".." << sample.stop << " for " << frames << " frames; expected start "
                   << expectedStart << " (" << fromStart << " by the frames before), duration "
                   << duration;
        }
        expectedStart = sample.stop;
        framesBefore += frames;
    }
    return testing::AssertionSuccess();
}
