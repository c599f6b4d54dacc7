#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseOutputPin.h"
#include "baseclasses/MediaType.h"
#include "baseclasses/SourceSeeking.h"
#include "platform/CritSec.h"
#include "support/TestQualitySink.h"

// One sample for the source to deliver. Its data are `length` bytes, byte i holding
// (seed + i) mod 256.
struct TestSampleSetup {
    bool hasTime = true;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    long length = 64;
    BYTE seed = 0;
    bool syncPoint = true;
    bool discontinuity = false;

    // Frame `index` of a stream of frames `duration` long, with media times index, index + 1
    // when asked for.
    static TestSampleSetup Frame(int index, REFERENCE_TIME duration, bool mediaTimes = false);
};

// The byte at `offset` of a sample delivered with `seed`.
inline BYTE TestPatternByte(BYTE seed, long offset) {
    return static_cast<BYTE>(seed + offset);
}

// What the source did with one sample.
struct DeliveryRecord {
    const void* sample; // identity of the IMediaSample, compared only
    HRESULT result;     // of the downstream Receive
    bool dataUnchanged; // the source's buffer still held the pattern after delivery
};

// One IMediaSeeking call that reached the source.
struct SeekingCall {
    std::string operation;
    LONGLONG current = 0;
    DWORD currentFlags = 0;
    LONGLONG stop = 0;
    DWORD stopFlags = 0;
    double rate = 0.0;
    GUID format = GUID_NULL;
};

class CTestPushSource;

// The source's output pin: offers and accepts the source's types, sizes its allocator as
// configured, and answers IMediaSeeking in TIME_FORMAT_MEDIA_TIME, recording every call.
// Quality notifications go to the sink set by SetSink, otherwise into the source's log.
class CTestPushSourcePin : public CBaseOutputPin, public CSourceSeeking {
public:
    CTestPushSourcePin(CTestPushSource* source, CCritSec* lock, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

private:
    void Record(const SeekingCall& call);
    void RecordFormat(const char* operation, const GUID* format);

    CTestPushSource* m_source;
};

// A source filter with one output pin ("Out") that delivers samples when the test asks,
// on the test's thread. Configure it before connecting.
class CTestPushSource : public CBaseFilter {
public:
    CTestPushSource();
    ~CTestPushSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CTestPushSourcePin* Pin() { return m_pin; }

    // Types offered in this order; the pin accepts any type equal to one of them.
    void AddMediaType(const CMediaType& type);
    void SetAllocatorProperties(const ALLOCATOR_PROPERTIES& properties);
    // Tells downstream that the samples must not be written to.
    void SetReadOnlySamples(bool readOnly) { m_readOnly = readOnly; }
    // Uses an allocator of its own instead of downstream's.
    void SetUseOwnAllocator(bool own) { m_useOwnAllocator = own; }
    // What IMediaSeeking reports, in media time.
    void SetDuration(LONGLONG duration) { m_pin->SetDuration(duration); }

    // Streaming, once the graph is paused or running.
    HRESULT Deliver(const TestSampleSetup& setup);
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();

    std::vector<DeliveryRecord> Deliveries() const;
    // Quality notifications that reached the pin without a sink set.
    const QualityLog& QualityReceived() const { return m_quality; }
    std::vector<SeekingCall> SeekingCalls() const;
    // The calls of one operation, in order.
    std::vector<SeekingCall> SeekingCalls(const char* operation) const;
    // The allocator decided at connection and the read-only flag given with it.
    IMemAllocator* Allocator() const { return m_pin->PeekAllocator(); }

private:
    friend class CTestPushSourcePin;

    CCritSec m_lock{"TestPushSource.h: CTestPushSource.m_lock"};
    mutable CCritSec m_recordLock{"TestPushSource.h: CTestPushSource.m_recordLock"};
    CTestPushSourcePin* m_pin = nullptr;
    std::vector<CMediaType> m_types;
    ALLOCATOR_PROPERTIES m_properties = {2, 4096, 1, 0};
    bool m_readOnly = false;
    bool m_useOwnAllocator = false;
    std::vector<DeliveryRecord> m_deliveries;
    std::vector<SeekingCall> m_seekingCalls;
    QualityLog m_quality;
};
