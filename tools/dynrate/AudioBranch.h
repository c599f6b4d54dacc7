#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

#include "common/Guids.h"
#include "dynrate/AudioTimeline.h"
#include "dynrate/FilterModule.h"
#include "dynrate/WavFile.h"

class CAudioProbe;
class CTimelineSink;

// The sound of a file beside its picture:
//   splitter's sound pin -> audio probe -> audio tempo filter -> audio sink
// The probe records each input sample; the sink records what comes out and, when asked,
// writes it to a WAV file. The tempo filter takes its rate through its link with the rate
// filter.
class CAudioBranch {
public:
    // The first sound stream downstream of `source` that nothing plays yet; false when the
    // file has none.
    bool FindStream(IBaseFilter* source);
    // Loads QMAAudioTempo.dll and makes the filters.
    HRESULT CreateFilters(std::string* error);
    // Puts the filters into the graph and connects them to the stream. On failure they are
    // taken out again and the picture plays alone.
    HRESULT Connect(IGraphBuilder* graph, std::string* error);
    bool IsConnected() const { return m_connected; }
    // Writes what comes out to a WAV file, in the stream's own format.
    HRESULT OpenWav(const std::wstring& path, std::string* error);
    // Closes the WAV file with the sound up to the end.
    bool FinishWav(std::string* error);

    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> Control() const { return m_control; }
    // "Splitter -> Audio probe -> QORL Audio Tempo Filter -> Audio sink".
    std::string Describe() const;
    // The sound stops at this output time (for a frame limit of the picture); what came out
    // past it already counts for nothing, in the run and the WAV file.
    void EndAt(REFERENCE_TIME outputTime);
    AudioRun Run() const { return m_timeline.Run(); }

private:
    void Remove(IGraphBuilder* graph);
    HRESULT ConnectFilters(IGraphBuilder* graph, std::string* error);
    void OnInput(const SampleTimes& times, long length);
    void OnOutput(const SampleTimes& times, const BYTE* data, long length);

    // Declared first: the module outlives every object it made.
    CFilterModule m_module{kAudioTempoModule};
    Microsoft::WRL::ComPtr<IPin> m_streamPin;
    Microsoft::WRL::ComPtr<IBaseFilter> m_probeFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_tempoFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sinkFilter;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_control;
    CAudioProbe* m_probe = nullptr;
    CTimelineSink* m_sink = nullptr;
    bool m_connected = false;
    CAudioTimeline m_timeline;
    CWavFile m_wav;
};
