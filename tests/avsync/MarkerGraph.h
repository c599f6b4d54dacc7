#pragma once
// A marker clip played from its file through both rate filters: File Source -> the
// platform's splitter (and decoders) -> video rate filter -> video marker sink, and the
// splitter's sound -> audio tempo filter -> audio marker sink, in the platform's graph
// manager. A rate schedule in playback time changes the rate through one filter's interface.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QMVDynRateCtrl_h.h"
#include "retiming/IQMRateLinkMember.h"
#include "support/MarkerSink.h"

constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kSecond = 1000 * kMs;

// From playback time `at` on, the rate is `rate`.
struct ScheduleEntry {
    REFERENCE_TIME at;
    double rate;
};

// Which filter's interface the schedule goes through; the link carries it to the other.
enum class Through { Video, Audio };

// A new audio tempo filter, made as the module's factory makes it; null on failure.
Microsoft::WRL::ComPtr<IBaseFilter> NewAudioTempoFilter();

class MarkerGraph : public testing::Test {
protected:
    void TearDown() override;

    // Builds the graph for the clip, both filters at their defaults.
    void Build(const wchar_t* clip);
    // Runs with the platform's clock or without one; the schedule's entries at 0 apply first.
    void Run(bool clock, const std::vector<ScheduleEntry>& schedule, Through through);
    // Until both sinks had the end of stream.
    void WaitForEnd();
    void Stop();
    // The graph's IMediaSeeking to `position`, in output time.
    void SeekTo(REFERENCE_TIME position);
    // Both sinks' records gone, for the next run.
    void ClearRecords();

    IQMVDynRateCtrl* Control(Through through) const;
    // The map the linked filters share, as its points.
    std::vector<QMRateMapPoint> SharedMap() const;
    // The duration that the filter's output pin answers through IMediaSeeking.
    LONGLONG OutputDuration(Through through) const;
    LONGLONG GraphDuration() const;

    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IBaseFilter> m_video;
    Microsoft::WRL::ComPtr<IBaseFilter> m_audio;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_videoControl;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_audioControl;
    // Owned through the filter pointers below.
    CMarkerSink* m_videoSink = nullptr;
    CMarkerSink* m_audioSink = nullptr;
    Microsoft::WRL::ComPtr<IBaseFilter> m_videoSinkFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_audioSinkFilter;

private:
    void ConnectSplitterSound();
    void Connect(IPin* from, IBaseFilter* to);
    void OnVideoPresented(REFERENCE_TIME start);

    // The schedule's entries still to come, applied on the video streaming thread.
    std::vector<ScheduleEntry> m_schedule;
    size_t m_nextEntry = 0;
    IQMVDynRateCtrl* m_scheduleControl = nullptr;
};
