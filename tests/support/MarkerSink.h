#pragma once
#include <windows.h>
#include <strmif.h>

#include <functional>
#include <vector>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "baseclasses/MediaType.h"
#include "platform/CritSec.h"
#include "platform/UniqueHandle.h"

class CPosPassThru;

// What a marker sink kept of one sample: its times and, for video, the mean of its bytes
// (a white frame is bright in every uncompressed format), for audio where its frames start in
// the sink's sound and how many there are.
struct MarkerRecord {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timed = false;
    double meanByte = 0.0;
    size_t firstFrame = 0;
    size_t frames = 0;
};

class CMarkerSink;

// The sink's input pin ("In"): accepts uncompressed video, or 16-bit or float PCM.
class CMarkerSinkPin : public CBaseInputPin {
public:
    CMarkerSinkPin(CMarkerSink* sink, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    CMarkerSink* m_sink;
};

// A renderer for the marker clips: records every sample's times and what shows a marker,
// the sound as floats of its first channel. With a reference clock it holds each sample
// until its start time comes, as a renderer presents it; without one it never waits. After
// each sample is presented it calls the presentation callback with the sample's start, on
// the streaming thread. A flush (a seek) starts the records again. Seeking passes through
// to the pin upstream.
class CMarkerSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    enum class Kind { Video, Audio };
    using Presented = std::function<void(REFERENCE_TIME start)>;

    explicit CMarkerSink(Kind kind);
    ~CMarkerSink() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    // Set before the graph runs.
    void SetPresented(Presented presented) { m_presented = std::move(presented); }

    // Waits until end of stream arrived (since the last ClearRecords or flush); false on
    // timeout.
    bool WaitForEndOfStream(DWORD milliseconds) const;
    std::vector<MarkerRecord> Records() const;
    // The sound received, one value in -1..1 per frame.
    std::vector<float> Sound() const;
    DWORD SamplesPerSecond() const { return m_samplesPerSecond; }
    void ClearRecords();

private:
    friend class CMarkerSinkPin;

    void Record(IMediaSample* sample);
    // Until the sample's start on the clock, a flush or a stop; at once without a clock.
    void WaitForPresentation(REFERENCE_TIME start);

    Kind m_kind;
    CCritSec m_lock{"MarkerSink.h: CMarkerSink.m_lock"};
    CCritSec m_receiveLock{"MarkerSink.h: CMarkerSink.m_receiveLock"};
    mutable CCritSec m_recordLock{"MarkerSink.h: CMarkerSink.m_recordLock"};
    CMarkerSinkPin* m_pin = nullptr;
    CPosPassThru* m_seeking = nullptr; // holds one non-delegating reference
    Presented m_presented;
    // The audio format taken at connection.
    WORD m_channels = 1;
    WORD m_bitsPerSample = 16;
    bool m_float = false;
    DWORD m_samplesPerSecond = 0;
    std::vector<MarkerRecord> m_records;
    std::vector<float> m_sound;
    CUniqueEvent m_endOfStream;
    // Set while samples must not wait: stopped, stopping or flushing; and while running.
    CUniqueEvent m_release;
    CUniqueEvent m_running;
};
