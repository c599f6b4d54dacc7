#pragma once
#include <windows.h>
#include <strmif.h>

#include <functional>
#include <vector>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "platform/CritSec.h"
#include "platform/UniqueHandle.h"
#include "support/Reliability.h"

// What the capture sink saw of one sample; its bytes are at `offset` of the captured data.
struct AudioSampleRecord {
    HRESULT timeResult = S_OK; // of GetTime
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    size_t offset = 0;
    long length = 0;
    bool discontinuity = false;
};

class CAudioCaptureSink;

// The capture sink's input pin ("In"): takes PCM and IEEE float audio and records it.
class CAudioCapturePin : public CBaseInputPin {
public:
    CAudioCapturePin(CAudioCaptureSink* sink, CCritSec* lock, HRESULT* phr);

    // MEDIATYPE_Audio with a WAVEFORMATEX (PCM or IEEE float) or a WAVEFORMATEXTENSIBLE of
    // those subformats; VFW_E_TYPE_NOT_ACCEPTED for anything else.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Offers nothing: the upstream pin proposes.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CAudioCaptureSink* m_sink;
};

// A renderer-like filter that records every byte of audio it receives with each sample's
// times, answers end of stream (EC_COMPLETE), never blocks and has no clock of its own.
class CAudioCaptureSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    // Called on the streaming thread after each sample is recorded, with its record.
    using ReceiveCallback = std::function<void(const AudioSampleRecord&)>;

    CAudioCaptureSink();
    ~CAudioCaptureSink() override;

    DECLARE_IUNKNOWN
    // IAMFilterMiscFlags, then those of the base filter.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // A renderer, so the graph waits for its EC_COMPLETE.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // Set before the graph runs.
    void SetReceiveCallback(ReceiveCallback callback) { m_callback = std::move(callback); }
    // Reports each call from the streaming thread to a hang watchdog; null for none. Set
    // before the graph runs.
    void ReportStepsTo(Watchdog::Worker* steps) { m_steps = steps; }

    // The connection's format block; empty while unconnected.
    std::vector<BYTE> FormatBlock() const;

    // Waits until end of stream arrived (since the last ClearRecords); false on timeout.
    bool WaitForEndOfStream(DWORD milliseconds) const;

    std::vector<AudioSampleRecord> Samples() const;
    std::vector<BYTE> Data() const;
    int EndOfStreamCount() const;
    int SegmentCount() const;
    void ClearRecords();

private:
    friend class CAudioCapturePin;

    void Record(IMediaSample* sample);
    void Step(const char* step) const;

    mutable CCritSec m_lock{"AudioCaptureSink.h: CAudioCaptureSink.m_lock"};
    CCritSec m_receiveLock{"AudioCaptureSink.h: CAudioCaptureSink.m_receiveLock"};
    mutable CCritSec m_recordLock{"AudioCaptureSink.h: CAudioCaptureSink.m_recordLock"};
    CAudioCapturePin* m_pin = nullptr;
    ReceiveCallback m_callback;
    Watchdog::Worker* m_steps = nullptr;
    std::vector<AudioSampleRecord> m_samples;
    std::vector<BYTE> m_data;
    int m_endOfStreamCount = 0;
    int m_segmentCount = 0;
    CUniqueEvent m_endOfStream;
};
