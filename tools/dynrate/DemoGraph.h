#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/Guids.h"
#include "dynrate/AudioBranch.h"
#include "dynrate/CommandLine.h"
#include "dynrate/FilterModule.h"
#include "dynrate/GraphRate.h"
#include "dynrate/RateSchedule.h"
#include "dynrate/StreamDiagnosis.h"
#include "dynrate/Timeline.h"

class CTimeProbe;
class CTimelineSink;
struct RunRecord;

// The demo's graph in the platform's filter graph manager:
//   source -> time probe -> rate-control filter -> timeline sink
// where the source is the built-in clip or a file through the platform's file source and
// splitter; a file's sound goes through the audio branch beside it. Playing applies the rate
// schedule from the sink's sample times and prints the time line to `out`.
class CDemoGraph {
public:
    CDemoGraph(const DynRateOptions& options, std::FILE* out);

    // Each answers S_OK or a failure with its reason in `error`.
    HRESULT Build(std::string* error);
    HRESULT Play(std::string* error);

private:
    HRESULT AddOwnFilters(std::string* error);
    HRESULT AddSource(std::string* error);
    // The name the filter gives itself, for the graph.
    std::wstring RateFilterName();
    HRESULT ConnectChain(std::string* error);
    // The file's sound through the audio tempo filter, when it has sound and it is wanted.
    HRESULT AddSound(std::string* error);
    // Why the file gave no uncompressed video, and how to fix it.
    std::string NoVideoText(const StreamDiagnosis& diagnosis) const;
    // Every rate of the schedule must be one the filter takes; it is the judge.
    HRESULT CheckScheduledRates(std::string* error);
    HRESULT SelectClock(std::string* error);
    // Output-time duration that the graph reports through the filter; 0 when unknown.
    REFERENCE_TIME GraphDuration();
    void PrintHeader(REFERENCE_TIME duration);
    // The clip's length in input time, from the graph's duration at the initial rate.
    REFERENCE_TIME ClipDuration(REFERENCE_TIME graphDuration) const;
    DWORD CompletionTimeoutMs(REFERENCE_TIME clipDuration) const;
    // Waits for the end of playback, with progress on stderr after each second.
    // `clipDuration`: the clip's length in input time, 0 when unknown.
    HRESULT WaitForEnd(IMediaEvent* events, DWORD timeoutMs, REFERENCE_TIME clipDuration,
                       long* eventCode);
    // How much of the clip (0 to 1) has played; below 0 when unknown.
    double PlayedFraction(REFERENCE_TIME clipDuration) const;
    void WarnOfUnusedScheduleEntries(const std::vector<TimelineEntry>& played);
    // Linked, a change takes effect where the furthest stream stands, and the sound can run
    // far ahead without a clock: an entry that the next one overtook, or that took effect
    // past the picture's last frame, never reached the picture.
    void WarnOfLateChanges(const std::vector<TimelineEntry>& played);
    // The sound's summary lines and figures, and the --audio-out file finished.
    HRESULT FinishSound(const std::vector<TimelineEntry>& played, RunRecord* run,
                        std::string* error);
    // The --csv, --json and --plot files.
    HRESULT WriteFiles(const std::vector<TimelineEntry>& played, RunRecord* run,
                       std::string* error);

    // On the streaming thread, before and after the rate filter.
    void OnInput(const SampleTimes& times);
    void OnOutput(const SampleTimes& times);

    const DynRateOptions& m_options;
    std::FILE* m_out;
    // Declared first: the module outlives every object it made.
    CFilterModule m_module;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IBaseFilter> m_source;
    Microsoft::WRL::ComPtr<IBaseFilter> m_probeFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_rateFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sinkFilter;
    CTimeProbe* m_probe = nullptr;
    CTimelineSink* m_sink = nullptr;
    CTimeline m_timeline;
    CRateSchedule m_schedule;
    CGraphRate m_rate;
    CAudioBranch m_audio;
    std::string m_clipText;
};
