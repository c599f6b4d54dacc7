#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "baseclasses/MediaType.h"
#include "platform/CritSec.h"

class CPosPassThru;

// What the sink saw of one sample.
struct SampleRecord {
    const void* sample = nullptr; // identity of the IMediaSample, compared only
    HRESULT timeResult = S_OK;    // of GetTime
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    long length = 0;
    std::vector<BYTE> head; // the first bytes of the data
    DWORD hash = 0;         // FNV-1a of all the data
    bool syncPoint = false;
    bool discontinuity = false;
    bool hasMediaType = false;
};

struct SegmentRecord {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
};

// FNV-1a hash of a block, as SampleRecord::hash holds it.
DWORD HashBytes(const BYTE* data, long length);

class CTestSink;

// The sink's input pin ("In"): records everything that reaches it.
class CTestSinkPin : public CBaseInputPin {
public:
    CTestSinkPin(CTestSink* sink, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;

    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CTestSink* m_sink;
};

// A renderer-like filter with one input pin that records samples, segments, flushes and
// end of stream, never blocks, and can send quality notifications upstream. Its IMediaSeeking
// and IMediaPosition pass through to the pin connected to its input, so the graph manager's
// seeking reaches the filter upstream. Configure it before connecting.
class CTestSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    CTestSink();
    ~CTestSink() override;

    DECLARE_IUNKNOWN
    // IAMFilterMiscFlags, IMediaSeeking, IMediaPosition, then those of the base filter.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CTestSinkPin* Pin() { return m_pin; }

    // A renderer.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // Types offered in this order.
    void AddPreferredType(const CMediaType& type);
    // When any are given, only types equal to one of them are accepted; otherwise all.
    void AddAcceptedType(const CMediaType& type);
    // Refuses in NotifyAllocator every allocator but the one its GetAllocator gave.
    void SetRequireOwnAllocator(bool require) { m_requireOwnAllocator = require; }
    // Its own allocator grants at most this many buffers (0: no limit).
    void SetAllocatorBufferLimit(long maxBuffers) { m_bufferLimit = maxBuffers; }
    // Requirements that GetAllocatorRequirements reports.
    void SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& properties);

    // Sends a quality notification upstream through the input pin.
    HRESULT SendQuality(const Quality& quality);

    // Waits until end of stream arrived (since the last ClearRecords); false on timeout.
    bool WaitForEndOfStream(DWORD milliseconds) const;

    std::vector<SampleRecord> Samples() const;
    std::vector<SegmentRecord> Segments() const;
    int EndOfStreamCount() const;
    int BeginFlushCount() const;
    int EndFlushCount() const;
    // The allocator upstream notified last, and its read-only flag.
    IMemAllocator* NotifiedAllocator() const { return m_pin->PeekAllocator(); }
    bool NotifiedReadOnly() const { return m_pin->IsReadOnly(); }
    void ClearRecords();

private:
    friend class CTestSinkPin;

    void RecordSample(IMediaSample* sample);

    CCritSec m_lock{"TestSink.h: CTestSink.m_lock"};
    CCritSec m_receiveLock{"TestSink.h: CTestSink.m_receiveLock"};
    mutable CCritSec m_recordLock{"TestSink.h: CTestSink.m_recordLock"};
    CTestSinkPin* m_pin = nullptr;
    CPosPassThru* m_seeking = nullptr; // holds one non-delegating reference
    std::vector<CMediaType> m_preferred;
    std::vector<CMediaType> m_accepted;
    bool m_requireOwnAllocator = false;
    long m_bufferLimit = 0;
    bool m_hasRequirements = false;
    ALLOCATOR_PROPERTIES m_requirements = {};
    IMemAllocator* m_ownAllocator = nullptr; // holds a reference
    std::vector<SampleRecord> m_samples;
    std::vector<SegmentRecord> m_segments;
    int m_endOfStreamCount = 0;
    int m_beginFlushCount = 0;
    int m_endFlushCount = 0;
    HANDLE m_endOfStream;
};
