#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AudioCaptureSink.h"
#include "support/PcmSamples.h"
#include "support/Reliability.h"

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// The longest a test waits for its graph to reach a point of the stream.
constexpr DWORD kPlayTimeoutMs = 60000;

// What the capture sink received in one run.
struct CapturedSound {
    PcmLayout layout;
    std::vector<BYTE> data;
    std::vector<AudioSampleRecord> samples;

    size_t Frames() const { return layout.Frames(data.size()); }
    std::vector<double> Channel(unsigned channel) const {
        return DecodeChannel(layout, data, channel);
    }
};

// A sound file through the platform's File Source (Async) and its parser (the WAVE parser or
// the AVI splitter, chosen by the graph manager) into the capture sink, optionally through a
// filter under test, in the platform's filter graph manager without a clock.
class AudioFileGraph : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the file's source, `middle` (when not null) and the sink, and connects
    // source -> [middle ->] sink; the graph puts the parser after the source.
    void Build(const wchar_t* clip, IBaseFilter* middle = nullptr);
    // Runs the graph until the sink has end of stream and the graph its EC_COMPLETE, then
    // stops it.
    void Play();
    // The sound captured by the last Play.
    CapturedSound Captured() const;
    // Stops the graph, reporting the step to the hang watchdog first. Does nothing once the
    // graph was left to a platform thread that never returned from Stop.
    HRESULT StopGraph(const char* step);
    // Stops the graph after its EC_COMPLETE. The platform's parser can lose its stream
    // thread's wake-up and never return from Stop; when that happens after every filter of
    // ours has stopped, the graph is left to it and the test goes on with what it captured
    // (complete at EC_COMPLETE). A filter of ours that is not stopped fails the test.
    HRESULT StopAfterCompletion();
    // True once a Stop never returned in the platform's parser (the graph is leaked to it).
    bool GraphLeftToPlatform() const { return m_graphLeftToPlatform; }
    // Reports what the test does next to the hang watchdog.
    void Step(const char* step) { m_testSteps->Step(step); }

    // Turns a graph call that never comes back into a failed run that names the test's and
    // the streaming thread's last steps, instead of a silent hang. Declared before the graph
    // and the sink, which report to it, so that it outlives them.
    std::unique_ptr<Watchdog> m_watchdog;
    Watchdog::Worker* m_testSteps = nullptr;
    // Owned through m_sinkFilter.
    CAudioCaptureSink* m_sink = nullptr;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sinkFilter;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_mediaControl;
    Microsoft::WRL::ComPtr<IMediaEvent> m_mediaEvent;
    // The filter between the parser and the sink, when the test put one there.
    Microsoft::WRL::ComPtr<IBaseFilter> m_middle;
    bool m_graphLeftToPlatform = false;
};

// The decoded PCM of a WAVE file made at build time; fails the test when it cannot be read.
struct FileSound {
    PcmLayout layout;
    std::vector<BYTE> data;
};
FileSound ReadTestSound(const wchar_t* clip);

// Each sample starts where the last one stopped (give or take `allowedGap` units), the first
// at `firstStart`, and lasts as long as its bytes play at the layout's sample rate (within one
// unit of rounding each, and within one unit of the frames counted from the start).
testing::AssertionResult TimesFollowTheBytes(const CapturedSound& sound, REFERENCE_TIME firstStart,
                                             REFERENCE_TIME allowedGap);
