#pragma once
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <cstdint>

#include "automation/RateFilterAutomation.h"
#include "baseclasses/PersistStream.h"
#include "baseclasses/TransformFilter.h"
#include "common/Guids.h"
#include "media/AudioFormat.h"
#include "retiming/GraphRateLink.h"
#include "retiming/IQMRateLinkMember.h"
#include "retiming/RateEngine.h"
#include "tempo/TempoStretcher.h"

class CTransformInputPin;

// The audio tempo filter: a transform that stretches uncompressed audio in time by the rate
// and keeps its pitch. Each input sample's frames go into the stretcher; what it has ready
// leaves in output buffers of the filter's own, stamped contiguously from the output frame
// count, so the output time line follows output = T0 + (t - t0) / rate with the re-timing
// engine's reference points. In a graph with the video rate filter both share one rate and
// one map (the audio member of the rate link), and the stretcher changes its rate at the input
// frame where the shared map changes.
class CAudioTempo : public CTransformFilter,
                    public CPersistStream,
                    public ISpecifyPropertyPages,
                    public IQMAVBase,
                    public IQMRateLinkMember,
                    public CRateFilterAutomation {
public:
    // Creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    ~CAudioTempo() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Transform hooks.
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT StartStreaming() override;

    // Streaming: each call runs under the receive lock.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Joining a graph links the filter with the graph's other rate filters, leaving it
    // unlinks; pausing from stopped looks again, for filters added since.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP Pause() override;

    // IQMRateLinkMember
    STDMETHODIMP GetLinkRole(QMRateLinkRole* role) override;
    STDMETHODIMP GetRateLink(IQMRateLink** link) override;
    STDMETHODIMP SetRateLink(IQMRateLink* link) override;
    STDMETHODIMP GetRateSettings(VARIANT_BOOL* enable, double* rate) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IQMAVBase
    STDMETHODIMP GetFilterName(BSTR* name) override;

    // IQMMCommon answers about the audio format.
    STDMETHODIMP get_InChannels(LONG index, LONG* value) override;
    STDMETHODIMP get_OutChannels(LONG index, LONG* value) override;
    STDMETHODIMP get_InBitsPerSample(LONG index, LONG* value) override;
    STDMETHODIMP get_OutBitsPerSample(LONG index, LONG* value) override;
    STDMETHODIMP get_InSamplesPerSec(LONG index, LONG* value) override;
    STDMETHODIMP get_OutSamplesPerSec(LONG index, LONG* value) override;

    // The re-timing engine, for the automation answers, the output pin's seeking and tests.
    CRateEngine& Engine() override { return m_engine; }
    CTransformInputPin* InputPin() const { return m_pInput; }

protected:
    CTransformInputPin* CreateInputPin(HRESULT* phr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;

    // CPersistStream
    HRESULT GetPersistClassID(CLSID* clsid) override;
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override;

    // CRateFilterAutomation: the pins, created for an answer while they are missing.
    CBasePin* AnsweredPin(int n) override { return GetPin(n); }
    IFilterGraph* AnsweredGraph() override { return m_pGraph; }

private:
    CAudioTempo(IUnknown* outer, HRESULT* phr);

    // The stretcher starts a new segment: nothing buffered, the next input fixes the output
    // start, and the first output sample is marked as a discontinuity.
    void ResetStretcher();
    // Links with the graph's other rate filters; alone when there are none.
    void LinkWithGraph(LinkSettingsFrom settingsFrom);

    // Where the stretcher's rate changes within one input sample: from frame `frame` on.
    struct RateStep {
        size_t frame;
        double rate;
    };
    // The input frame of a sample that starts at `sampleStart` where input time `time` falls,
    // within 0..frames.
    size_t FrameOfInputTime(REFERENCE_TIME time, REFERENCE_TIME sampleStart, size_t frames) const;
    // Pushes a sample's frames into the stretcher, changing its rate at each step's frame.
    void PushWithRateSteps(const BYTE* data, size_t frames, const RateStep* steps, size_t count);
    // Delivers every ready output frame, in as many output buffers as it takes.
    HRESULT DeliverReadyFrames();
    HRESULT DeliverOneBuffer();
    // Output time of output frame `frame` of the segment.
    REFERENCE_TIME OutputTimeOfFrame(int64_t frame) const;

    // Audio properties read from a pin's connection format.
    enum class AudioField { Channels, BitsPerSample, SamplesPerSecond };
    HRESULT ReadConnectionFormat(CBasePin* pin, LONG index, AudioField field, LONG* value);

    CRateEngine m_engine;

    // Streaming side, under the receive lock.
    CTempoStretcher m_stretcher;
    AudioFormat m_format{};
    bool m_outputStartKnown = false;
    REFERENCE_TIME m_outputStart = 0;
    int64_t m_framesDelivered = 0;
    bool m_discontinuityPending = true;
};
