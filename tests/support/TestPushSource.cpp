/*
 * Implements a source filter that a test drives by hand. On connection the pin matches types
 * against the filter's list and settles an allocator from the filter's settings, so these must be
 * in place first. Deliver then fills a buffer with a pattern derived from a seed, sends it
 * downstream on the caller's thread and logs the outcome. Seeking calls travel the other way: the
 * pin logs each one in the filter and lets CSourceSeeking answer. Deliveries and seeking calls
 * share one record lock, and readers get copies.
 */
#include "support/TestPushSource.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// {6A1C6F0B-2D54-4E0F-9E43-1B7E4F7C5A10}
const CLSID CLSID_TestPushSource = {
    0x6a1c6f0b, 0x2d54, 0x4e0f, {0x9e, 0x43, 0x1b, 0x7e, 0x4f, 0x7c, 0x5a, 0x10}};

// The pattern wraps at 256: with seed 250, offset 5 holds 255 and offset 6 holds 0.
void FillPattern(BYTE* data, long length, BYTE seed) {
    for (long i = 0; i < length; ++i) {
        data[i] = TestPatternByte(seed, i);
    }
}

// Run after downstream has returned, this shows whether a filter wrote into the source's buffer. A
// length of 0 counts as unchanged.
bool HoldsPattern(const BYTE* data, long length, BYTE seed) {
    for (long i = 0; i < length; ++i) {
        if (data[i] != TestPatternByte(seed, i)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Frame(2, 400000) runs from 800000 to 1200000 with media times 2 and 3 and seed 14. The factor 7
// gives neighbouring frames different data; the seed wraps as a byte, so index 37 gives 259 - 256
// = 3. The length keeps its default.
TestSampleSetup TestSampleSetup::Frame(int index, REFERENCE_TIME duration, bool mediaTimes) {
    TestSampleSetup setup;
    setup.start = index * duration;
    setup.stop = (index + 1) * duration;
    setup.hasMediaTime = mediaTimes;
    setup.mediaStart = index;
    setup.mediaStop = index + 1;
    setup.seed = static_cast<BYTE>(index * 7);
    return setup;
}

CTestPushSourcePin::CTestPushSourcePin(CTestPushSource* source, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("Test source pin", source, lock, phr, L"Out"), m_source(source) {
    // One second in units of 100 ns, until the test sets another duration.
    SetDuration(10000000);
}

STDMETHODIMP CTestPushSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IMediaSeeking) {
        // The cast selects the IMediaSeeking part of the object, whose address can differ from
        // that of the pin itself.
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Only an exact match with a listed type is accepted, so a source without types refuses every
// connection.
HRESULT CTestPushSourcePin::CheckMediaType(const CMediaType* type) {
    for (const CMediaType& offered : m_source->m_types) {
        if (offered == *type) {
            return S_OK;
        }
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestPushSourcePin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (static_cast<size_t>(position) >= m_source->m_types.size()) {
        // This is a success code, so a caller that walks the positions must compare for it and not
        // rely on FAILED.
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(m_source->m_types[static_cast<size_t>(position)]);
}

// Prefers the allocator offered by the input pin and falls back to one of the source's own when
// the test asks for that, or when downstream offers none. The candidate stays in the smart pointer
// until downstream has agreed to it, so every failure path releases it and leaves the caller's
// pointer null.
HRESULT CTestPushSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    ComPtr<IMemAllocator> candidate;
    if (m_source->m_useOwnAllocator || FAILED(pin->GetAllocator(&candidate)) || !candidate) {
        candidate.Reset();
        const HRESULT hr = InitAllocator(&candidate);
        if (FAILED(hr)) {
            return hr;
        }
    }
    ALLOCATOR_PROPERTIES request = {};
    HRESULT hr = DecideBufferSize(candidate.Get(), &request);
    if (FAILED(hr)) {
        return hr;
    }
    // The read-only flag is read at this moment. Changing it later has no effect on a connection
    // already made.
    hr = pin->NotifyAllocator(candidate.Get(), m_source->m_readOnly ? TRUE : FALSE);
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = candidate.Detach();
    return S_OK;
}

// The sizes come from the test's settings, and the caller's request is ignored.
HRESULT CTestPushSourcePin::DecideBufferSize(IMemAllocator* allocator,
                                             ALLOCATOR_PROPERTIES* request) {
    (void)request;
    ALLOCATOR_PROPERTIES wanted = m_source->m_properties;
    ALLOCATOR_PROPERTIES granted = {};
    const HRESULT hr = allocator->SetProperties(&wanted, &granted);
    if (FAILED(hr)) {
        return hr;
    }
    // SetProperties may succeed and still grant less than was asked. With 2 buffers of 4096 bytes
    // wanted, a grant of 1 buffer fails here, while larger grants pass.
    return granted.cBuffers >= wanted.cBuffers && granted.cbBuffer >= wanted.cbBuffer ? S_OK
                                                                                      : E_FAIL;
}

STDMETHODIMP CTestPushSourcePin::Notify(IBaseFilter* sender, Quality quality) {
    // With a sink set, its result goes back to the sender and the source's own log stays
    // untouched.
    if (m_pQSink != nullptr) {
        return m_pQSink->Notify(sender, quality);
    }
    m_source->m_quality.Add(sender, quality);
    return S_OK;
}

// The list lives in the filter and has its own lock, separate from the filter lock, so recording a
// call does not wait for a state change.
void CTestPushSourcePin::Record(const SeekingCall& call) {
    CAutoLock lock(&m_source->m_recordLock);
    m_source->m_seekingCalls.push_back(call);
}

void CTestPushSourcePin::RecordFormat(const char* operation, const GUID* format) {
    SeekingCall call{operation};
    // A null pointer is recorded as GUID_NULL, so the log alone cannot tell it from a caller that
    // passed GUID_NULL.
    call.format = format != nullptr ? *format : GUID_NULL;
    Record(call);
}

// Every call is recorded before the shared seeking answers it.
STDMETHODIMP CTestPushSourcePin::GetCapabilities(DWORD* capabilities) {
    Record({"GetCapabilities"});
    return CSourceSeeking::GetCapabilities(capabilities);
}

STDMETHODIMP CTestPushSourcePin::CheckCapabilities(DWORD* capabilities) {
    Record({"CheckCapabilities"});
    return CSourceSeeking::CheckCapabilities(capabilities);
}

STDMETHODIMP CTestPushSourcePin::IsFormatSupported(const GUID* format) {
    RecordFormat("IsFormatSupported", format);
    return CSourceSeeking::IsFormatSupported(format);
}

STDMETHODIMP CTestPushSourcePin::QueryPreferredFormat(GUID* format) {
    Record({"QueryPreferredFormat"});
    return CSourceSeeking::QueryPreferredFormat(format);
}

STDMETHODIMP CTestPushSourcePin::GetTimeFormat(GUID* format) {
    Record({"GetTimeFormat"});
    return CSourceSeeking::GetTimeFormat(format);
}

STDMETHODIMP CTestPushSourcePin::IsUsingTimeFormat(const GUID* format) {
    RecordFormat("IsUsingTimeFormat", format);
    return CSourceSeeking::IsUsingTimeFormat(format);
}

STDMETHODIMP CTestPushSourcePin::SetTimeFormat(const GUID* format) {
    RecordFormat("SetTimeFormat", format);
    return CSourceSeeking::SetTimeFormat(format);
}

STDMETHODIMP CTestPushSourcePin::GetDuration(LONGLONG* duration) {
    Record({"GetDuration"});
    return CSourceSeeking::GetDuration(duration);
}

STDMETHODIMP CTestPushSourcePin::GetStopPosition(LONGLONG* stop) {
    Record({"GetStopPosition"});
    return CSourceSeeking::GetStopPosition(stop);
}

STDMETHODIMP CTestPushSourcePin::GetCurrentPosition(LONGLONG* current) {
    Record({"GetCurrentPosition"});
    return CSourceSeeking::GetCurrentPosition(current);
}

STDMETHODIMP CTestPushSourcePin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                   LONGLONG source, const GUID* sourceFormat) {
    SeekingCall call{"ConvertTimeFormat"};
    // Only the value to convert is kept, in the field for the current position; the two formats
    // are not recorded.
    call.current = source;
    Record(call);
    return CSourceSeeking::ConvertTimeFormat(target, targetFormat, source, sourceFormat);
}

// The positions are copied before the base class runs, because a seek may write the resulting
// times back through the same pointers. A null pointer is recorded as 0, so read the flags as well
// to tell it from a real seek to 0.
STDMETHODIMP CTestPushSourcePin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                              DWORD stopFlags) {
    SeekingCall call{"SetPositions"};
    call.current = current != nullptr ? *current : 0;
    call.currentFlags = currentFlags;
    call.stop = stop != nullptr ? *stop : 0;
    call.stopFlags = stopFlags;
    Record(call);
    return CSourceSeeking::SetPositions(current, currentFlags, stop, stopFlags);
}

STDMETHODIMP CTestPushSourcePin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    Record({"GetPositions"});
    return CSourceSeeking::GetPositions(current, stop);
}

STDMETHODIMP CTestPushSourcePin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    Record({"GetAvailable"});
    return CSourceSeeking::GetAvailable(earliest, latest);
}

STDMETHODIMP CTestPushSourcePin::SetRate(double rate) {
    SeekingCall call{"SetRate"};
    // The rate is logged before it is judged, so a refused rate shows up in the log too.
    call.rate = rate;
    Record(call);
    return CSourceSeeking::SetRate(rate);
}

STDMETHODIMP CTestPushSourcePin::GetRate(double* rate) {
    Record({"GetRate"});
    return CSourceSeeking::GetRate(rate);
}

STDMETHODIMP CTestPushSourcePin::GetPreroll(LONGLONG* preroll) {
    Record({"GetPreroll"});
    return CSourceSeeking::GetPreroll(preroll);
}

CTestPushSource::CTestPushSource()
    : CBaseFilter("Test push source", nullptr, &m_lock, CLSID_TestPushSource) {
    HRESULT hr = S_OK;
    // The pin is created in the body, when the lock, the type list and the settings it reaches
    // through the filter are already constructed.
    m_pin = new CTestPushSourcePin(this, &m_lock, &hr);
}

CTestPushSource::~CTestPushSource() {
    // The filter owns the pin outright, so a pointer obtained from Pin() is dead once the filter
    // is gone.
    delete m_pin;
}

CBasePin* CTestPushSource::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

void CTestPushSource::AddMediaType(const CMediaType& type) {
    m_types.push_back(type);
}

void CTestPushSource::SetAllocatorProperties(const ALLOCATOR_PROPERTIES& properties) {
    m_properties = properties;
}

// Failures before the sample is sent return early and leave no entry in Deliveries(); once it is
// sent, the result is recorded whether downstream accepted it or not.
HRESULT CTestPushSource::Deliver(const TestSampleSetup& setup) {
    ComPtr<IMediaSample> sample;
    // This may wait while downstream still holds all buffers; the default settings provide two.
    HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr)) {
        return hr;
    }
    // Checked before the pattern is written, since the fill would otherwise run past the end of
    // the buffer.
    if (setup.length > sample->GetSize()) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    FillPattern(data, setup.length, setup.seed);
    sample->SetActualDataLength(setup.length);
    REFERENCE_TIME start = setup.start;
    REFERENCE_TIME stop = setup.stop;
    // Buffers are reused, so each property is set every time. Null pointers clear the times, which
    // keeps those of an earlier sample from showing through.
    sample->SetTime(setup.hasTime ? &start : nullptr, setup.hasTime ? &stop : nullptr);
    LONGLONG mediaStart = setup.mediaStart;
    LONGLONG mediaStop = setup.mediaStop;
    sample->SetMediaTime(setup.hasMediaTime ? &mediaStart : nullptr,
                         setup.hasMediaTime ? &mediaStop : nullptr);
    sample->SetSyncPoint(setup.syncPoint ? TRUE : FALSE);
    sample->SetDiscontinuity(setup.discontinuity ? TRUE : FALSE);

    // The source still holds its reference after this call, so the buffer cannot be handed out
    // again before the pattern is compared.
    const HRESULT delivered = m_pin->Deliver(sample.Get());
    DeliveryRecord record{sample.Get(), delivered, HoldsPattern(data, setup.length, setup.seed)};
    // Locked only after delivery. Seeking calls made from within the downstream Receive need the
    // same lock, possibly on another thread.
    CAutoLock lock(&m_recordLock);
    m_deliveries.push_back(record);
    return delivered;
}

// This and the three calls below go straight to the pin and are not added to the delivery log.
HRESULT CTestPushSource::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pin->DeliverNewSegment(start, stop, rate);
}

HRESULT CTestPushSource::DeliverEndOfStream() {
    return m_pin->DeliverEndOfStream();
}

HRESULT CTestPushSource::DeliverBeginFlush() {
    return m_pin->DeliverBeginFlush();
}

HRESULT CTestPushSource::DeliverEndFlush() {
    return m_pin->DeliverEndFlush();
}

std::vector<DeliveryRecord> CTestPushSource::Deliveries() const {
    CAutoLock lock(&m_recordLock);
    return m_deliveries;
}

std::vector<SeekingCall> CTestPushSource::SeekingCalls() const {
    CAutoLock lock(&m_recordLock);
    return m_seekingCalls;
}

std::vector<SeekingCall> CTestPushSource::SeekingCalls(const char* operation) const {
    std::vector<SeekingCall> matching;
    // The loop runs over a snapshot, so the lock is not held while names are compared. The match
    // is by text, not by pointer.
    for (const SeekingCall& call : SeekingCalls()) {
        if (call.operation == operation) {
            matching.push_back(call);
        }
    }
    return matching;
}
