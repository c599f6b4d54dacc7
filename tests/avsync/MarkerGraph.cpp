/*
 * Builds a DirectShow graph that plays one clip through a video rate filter and an audio tempo
 * filter into two recording sinks, and drives it for the tests. Build has to succeed first,
 * because it fills the interface pointers that the playback methods use unchecked. Run applies the
 * schedule entries due at 0 and starts the graph; from then on the video sink's callback applies
 * the rest as frames are presented. The schedule position thus passes from the test thread to the
 * streaming thread when the graph starts, without a lock.
 */
#include "avsync/MarkerGraph.h"

#include "audiofilter/AudioTempo.h"
#include "common/Guids.h"
#include "support/RateChain.h"
#include "support/TestGraph.h"
#include "support/TestMedia.h"

using Microsoft::WRL::ComPtr;

namespace {

// Each sink gets this limit in turn, so WaitForEnd can block for up to 60 s.
constexpr DWORD kEndWaitMs = 30000;

// Null means the pin is free: ConnectedTo fails on an unconnected pin and leaves no peer, so its
// result needs no separate check.
ComPtr<IPin> PeerOf(IPin* pin) {
    ComPtr<IPin> peer;
    pin->ConnectedTo(&peer);
    return peer;
}

} // namespace

ComPtr<IBaseFilter> NewAudioTempoFilter() {
    HRESULT hr = S_OK;
    CUnknown* created = CAudioTempo::CreateInstance(nullptr, &hr);
    if (created == nullptr) {
        return nullptr;
    }
    ComPtr<IBaseFilter> filter;
    // The query takes the first reference, which the ComPtr then owns. On failure no reference is
    // out, so the object is deleted rather than released.
    if (FAILED(hr) || FAILED(created->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter)))) {
        delete created;
        return nullptr;
    }
    return filter;
}

// Runs after a failed assertion too, so streaming ends before the members that the sink's callback
// uses are destroyed. The control is null if Build gave up early.
void MarkerGraph::TearDown() {
    if (m_control) {
        m_control->Stop();
    }
}

void MarkerGraph::Build(const wchar_t* clip) {
    const std::wstring path = TestMediaPath(clip);
    // A fatal assertion only returns from this method, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_FALSE(path.empty());
    m_graph = CreateFilterGraph();
    ASSERT_TRUE(m_graph);
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_control));
    m_video = NewRateControlFilter();
    m_audio = NewAudioTempoFilter();
    ASSERT_TRUE(m_video && m_audio);
    ASSERT_HRESULT_SUCCEEDED(m_video.As(&m_videoControl));
    ASSERT_HRESULT_SUCCEEDED(m_audio.As(&m_audioControl));
    // Defaults before they share a link, whatever earlier runs saved.
    ASSERT_HRESULT_SUCCEEDED(m_videoControl->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    ASSERT_HRESULT_SUCCEEDED(m_audioControl->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    m_videoSink = new CMarkerSink(CMarkerSink::Kind::Video);
    m_videoSinkFilter = m_videoSink;
    m_audioSink = new CMarkerSink(CMarkerSink::Kind::Audio);
    m_audioSinkFilter = m_audioSink;
    // The callback holds a bare `this`, so the graph must not stream beyond the fixture's life.
    m_videoSink->SetPresented([this](REFERENCE_TIME start) { OnVideoPresented(start); });

    ComPtr<IBaseFilter> source;
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddSourceFilter(path.c_str(), L"Source", &source));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_video.Get(), L"Video rate"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_audio.Get(), L"Audio tempo"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_videoSinkFilter.Get(), L"Video sink"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_audioSinkFilter.Get(), L"Audio sink"));
    // The graph puts the splitter, with its decoders, in front of the video filter.
    ASSERT_NO_FATAL_FAILURE(Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), m_video.Get()));
    // Must follow the video connection, since the splitter is found through the pin that feeds the
    // video filter.
    ASSERT_NO_FATAL_FAILURE(ConnectSplitterSound());
    ASSERT_NO_FATAL_FAILURE(
        Connect(FirstPin(m_video.Get(), PINDIR_OUTPUT).Get(), m_videoSinkFilter.Get()));
    ASSERT_NO_FATAL_FAILURE(
        Connect(FirstPin(m_audio.Get(), PINDIR_OUTPUT).Get(), m_audioSinkFilter.Get()));
}

// The graph manager may insert filters between the two, so afterwards the peer of `from` need not
// be a pin of `to`.
void MarkerGraph::Connect(IPin* from, IBaseFilter* to) {
    ASSERT_NE(nullptr, from);
    ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(from, FirstPin(to, PINDIR_INPUT).Get()));
}

// The splitter's free output pin that the audio filter takes.
void MarkerGraph::ConnectSplitterSound() {
    const ComPtr<IPin> videoOut = PeerOf(FirstPin(m_video.Get(), PINDIR_INPUT).Get());
    ASSERT_TRUE(videoOut);
    PIN_INFO info{};
    ASSERT_HRESULT_SUCCEEDED(videoOut->QueryPinInfo(&info));
    ComPtr<IBaseFilter> splitter;
    // QueryPinInfo hands over a reference to the filter; Attach takes it without adding another,
    // which would leak.
    splitter.Attach(info.pFilter);
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(splitter->EnumPins(&pins));
    const ComPtr<IPin> audioIn = FirstPin(m_audio.Get(), PINDIR_INPUT);
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        // Skips inputs and the output already used for video. A pin the graph can't connect to the
        // audio filter is no error; the next one is tried.
        if (direction == PINDIR_OUTPUT && !PeerOf(pin.Get()) &&
            SUCCEEDED(m_graph->Connect(pin.Get(), audioIn.Get()))) {
            return;
        }
    }
    FAIL() << "the splitter has no sound for the audio tempo filter";
}

void MarkerGraph::Run(bool clock, const std::vector<ScheduleEntry>& schedule, Through through) {
    if (clock) {
        ComPtr<IFilterGraph> filterGraph;
        ASSERT_HRESULT_SUCCEEDED(m_graph.As(&filterGraph));
        ASSERT_HRESULT_SUCCEEDED(filterGraph->SetDefaultSyncSource());
    } else {
        ASSERT_HRESULT_SUCCEEDED(RunWithoutClock(m_graph.Get()));
    }
    // Schedule state must be complete before the graph starts, as the streaming thread reads it
    // from then on.
    m_scheduleControl = Control(through);
    m_schedule = schedule;
    m_nextEntry = 0;
    // Entries must be in ascending order of `at`, because the loop ends at the first later one.
    // With {0, 2.0} and {kSecond, 1.0}, 2x is set here and 1x waits for the first frame starting
    // at 1 s or later.
    while (m_nextEntry < m_schedule.size() && m_schedule[m_nextEntry].at <= 0) {
        ASSERT_EQ(S_OK, m_scheduleControl->put_Rate(m_schedule[m_nextEntry].rate));
        ++m_nextEntry;
    }
    ASSERT_HRESULT_SUCCEEDED(m_control->Run());
}

// On the video streaming thread, after the frame was presented: the playback time is its
// start. Only this thread reads the schedule while the graph runs.
void MarkerGraph::OnVideoPresented(REFERENCE_TIME start) {
    // A loop, since one frame may pass several entries: with changes at 1 s and 2 s pending, a
    // frame starting at 2.1 s applies both in order and the later rate stays.
    while (m_nextEntry < m_schedule.size() && start >= m_schedule[m_nextEntry].at) {
        m_scheduleControl->put_Rate(m_schedule[m_nextEntry].rate);
        ++m_nextEntry;
    }
}

void MarkerGraph::WaitForEnd() {
    ASSERT_TRUE(m_videoSink->WaitForEndOfStream(kEndWaitMs));
    ASSERT_TRUE(m_audioSink->WaitForEndOfStream(kEndWaitMs));
}

void MarkerGraph::Stop() {
    ASSERT_HRESULT_SUCCEEDED(m_control->Stop());
}

void MarkerGraph::SeekTo(REFERENCE_TIME position) {
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&seeking));
    // SetPositions may write to its argument, hence the copy. The stop position is left as it was.
    LONGLONG current = position;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                   nullptr, AM_SEEKING_NoPositioning));
}

void MarkerGraph::ClearRecords() {
    m_videoSink->ClearRecords();
    m_audioSink->ClearRecords();
}

IQMVDynRateCtrl* MarkerGraph::Control(Through through) const {
    // A borrowed pointer without a reference of its own, valid as long as the fixture holds the
    // filter's interface.
    return through == Through::Video ? m_videoControl.Get() : m_audioControl.Get();
}

// Empty when the video filter offers no link or the map can't be read, including a map that
// ReadMap refuses to fit into 64 points.
std::vector<QMRateMapPoint> MarkerGraph::SharedMap() const {
    ComPtr<IQMRateLinkMember> member;
    ComPtr<IQMRateLink> link;
    std::vector<QMRateMapPoint> points(64);
    ULONG count = 0;
    if (FAILED(m_video->QueryInterface(IID_IQMRateLinkMember,
                                       reinterpret_cast<void**>(member.GetAddressOf()))) ||
        member->GetRateLink(link.GetAddressOf()) != S_OK ||
        FAILED(link->ReadMap(points.data(), static_cast<ULONG>(points.size()), &count))) {
        return {};
    }
    points.resize(count);
    return points;
}

// Stays -1 when the pin offers no IMediaSeeking.
LONGLONG MarkerGraph::OutputDuration(Through through) const {
    IBaseFilter* filter = through == Through::Video ? m_video.Get() : m_audio.Get();
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = -1;
    if (SUCCEEDED(FirstPin(filter, PINDIR_OUTPUT).As(&seeking))) {
        seeking->GetDuration(&duration);
    }
    return duration;
}

LONGLONG MarkerGraph::GraphDuration() const {
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = -1;
    if (SUCCEEDED(m_graph.As(&seeking))) {
        seeking->GetDuration(&duration);
    }
    return duration;
}
