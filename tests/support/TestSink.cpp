/*
 * Implements a renderer that records what reaches its input pin in place of showing it. The pin
 * negotiates type and allocator from the filter's settings, then lets the base class judge each
 * sample before the filter stores a description of it. Receive and end of stream are serialised by
 * one lock; a second, briefly held lock guards the records, so tests can read copies during
 * streaming. Seeking requests go to a pass-through object tied to the input pin.
 */
#include "support/TestSink.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <algorithm>

#include "baseclasses/PosPassThru.h"
#include "support/LimitedAllocator.h"

namespace {

// {0F5B3C7E-8A21-4C6D-B0E9-2F4A6D8C1E35}
const CLSID CLSID_TestSink = {
    0x0f5b3c7e, 0x8a21, 0x4c6d, {0xb0, 0xe9, 0x2f, 0x4a, 0x6d, 0x8c, 0x1e, 0x35}};

// Limits the memory kept for each sample; the hash still covers the whole of its data.
constexpr long kRecordedHeadBytes = 256;

} // namespace

// A 32-bit FNV-1a hash. The byte goes in before the multiplication, so order matters, and the
// unsigned product wraps on overflow.
DWORD HashBytes(const BYTE* data, long length) {
    DWORD hash = 2166136261u;
    for (long i = 0; i < length; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash;
}

CTestSinkPin::CTestSinkPin(CTestSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("Test sink pin", sink, lock, phr, L"In"), m_sink(sink) {}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* type) {
    // An empty list accepts every type, so a test restricts the sink only by adding types.
    if (m_sink->m_accepted.empty()) {
        return S_OK;
    }
    for (const CMediaType& accepted : m_sink->m_accepted) {
        if (accepted == *type) {
            return S_OK;
        }
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSinkPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (static_cast<size_t>(position) >= m_sink->m_preferred.size()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(m_sink->m_preferred[static_cast<size_t>(position)]);
}

// Creates the allocator on the first call and returns the same one from then on, which is what
// NotifyAllocator compares against. The sink keeps one reference until its destructor, and the
// caller gets another. A buffer limit set after the first call has no effect.
STDMETHODIMP CTestSinkPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_sink->m_ownAllocator == nullptr) {
        if (m_sink->m_bufferLimit > 0) {
            HRESULT hr = S_OK;
            auto* limited = new CLimitedAllocator(m_sink->m_bufferLimit, &hr);
            // Taken before the result is checked, so that one release disposes of a failed object.
            // On success this becomes the sink's own reference.
            limited->NonDelegatingAddRef();
            if (FAILED(hr)) {
                limited->NonDelegatingRelease();
                return hr;
            }
            m_sink->m_ownAllocator = limited;
        } else {
            const HRESULT hr = CBaseInputPin::GetAllocator(&m_sink->m_ownAllocator);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    *allocator = m_sink->m_ownAllocator;
    (*allocator)->AddRef();
    return S_OK;
}

STDMETHODIMP CTestSinkPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    // Until GetAllocator has been called the sink's allocator is null, so with this setting any
    // real allocator is refused.
    if (m_sink->m_requireOwnAllocator && allocator != m_sink->m_ownAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP CTestSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) {
        return E_POINTER;
    }
    if (!m_sink->m_hasRequirements) {
        // The usual answer of a pin without requirements, as opposed to reporting zeros.
        return E_NOTIMPL;
    }
    *properties = m_sink->m_requirements;
    return S_OK;
}

STDMETHODIMP CTestSinkPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&m_sink->m_receiveLock);
    // The base class goes first because RecordSample reads the sample properties it leaves in the
    // pin. Any result other than S_OK, including S_FALSE, leaves no record.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        return hr;
    }
    m_sink->RecordSample(sample);
    return S_OK;
}

// The call is counted and the event set in any state, but completion is reported to the graph only
// while the pin is streaming.
STDMETHODIMP CTestSinkPin::EndOfStream() {
    CAutoLock lock(&m_sink->m_receiveLock);
    {
        CAutoLock records(&m_sink->m_recordLock);
        ++m_sink->m_endOfStreamCount;
    }
    // Set after the count has gone up, so a test woken by the event already sees the new count.
    SetEvent(m_sink->m_endOfStream);
    if (CheckStreaming() == S_OK) {
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
}

// The receive lock is not taken here, so this method does not itself wait for a Receive in
// progress. The record lock is released before the base class runs.
STDMETHODIMP CTestSinkPin::BeginFlush() {
    {
        CAutoLock records(&m_sink->m_recordLock);
        ++m_sink->m_beginFlushCount;
    }
    return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CTestSinkPin::EndFlush() {
    {
        CAutoLock records(&m_sink->m_recordLock);
        ++m_sink->m_endFlushCount;
    }
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTestSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    {
        CAutoLock records(&m_sink->m_recordLock);
        // Recorded before the base class answers, so the segment is kept whatever the result.
        m_sink->m_segments.push_back({start, stop, rate});
    }
    return CBaseInputPin::NewSegment(start, stop, rate);
}

CTestSink::CTestSink()
    : CBaseFilter("Test sink", nullptr, &m_lock, CLSID_TestSink),
      m_endOfStream(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    HRESULT hr = S_OK;
    m_pin = new CTestSinkPin(this, &m_lock, &hr);
    m_seeking = new CPosPassThru("Test sink seeking", GetOwner(), &hr, m_pin);
    m_seeking->NonDelegatingAddRef();
}

CTestSink::~CTestSink() {
    // The seeking object was given the pin, so it is let go before the pin is deleted.
    m_seeking->NonDelegatingRelease();
    delete m_pin;
    if (m_ownAllocator != nullptr) {
        m_ownAllocator->Release();
    }
    CloseHandle(m_endOfStream);
}

STDMETHODIMP CTestSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    }
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        // The non-delegating form is needed because the object was created with this filter's
        // owner as its outer unknown. A plain QueryInterface would go to that owner and come back
        // here.
        return m_seeking->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTestSink::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

// Marks the filter as a renderer, so the graph manager waits for its EC_COMPLETE before it reports
// completion.
STDMETHODIMP_(ULONG) CTestSink::GetMiscFlags() {
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

void CTestSink::AddPreferredType(const CMediaType& type) {
    m_preferred.push_back(type);
}

void CTestSink::AddAcceptedType(const CMediaType& type) {
    m_accepted.push_back(type);
}

void CTestSink::SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& properties) {
    m_hasRequirements = true;
    m_requirements = properties;
}

HRESULT CTestSink::SendQuality(const Quality& quality) {
    Quality message = quality;
    return m_pin->PassNotify(message);
}

// Returns at once if the end has already come; 0 milliseconds only polls.
bool CTestSink::WaitForEndOfStream(DWORD milliseconds) const {
    return WaitForSingleObject(m_endOfStream, milliseconds) == WAIT_OBJECT_0;
}

// Builds the record without the record lock and takes it only to append, so readers are not held
// up by the hashing.
void CTestSink::RecordSample(IMediaSample* sample) {
    SampleRecord record;
    record.sample = sample;
    // The raw result is kept because GetTime also has success codes, such as the one for a sample
    // with no stop time.
    record.timeResult = sample->GetTime(&record.start, &record.stop);
    record.hasMediaTime = sample->GetMediaTime(&record.mediaStart, &record.mediaStop) == S_OK;
    record.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && record.length > 0) {
        // A sample of 300 bytes keeps its first 256 here and is hashed over all 300. An empty one
        // skips both steps.
        record.head.assign(data, data + std::min(record.length, kRecordedHeadBytes));
        record.hash = HashBytes(data, record.length);
    }
    record.syncPoint = sample->IsSyncPoint() == S_OK;
    record.discontinuity = sample->IsDiscontinuity() == S_OK;
    // Taken from the properties the pin holds for the current sample, so it is valid only during
    // Receive.
    record.hasMediaType = (m_pin->SampleProps()->dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
    CAutoLock lock(&m_recordLock);
    m_samples.push_back(std::move(record));
}

std::vector<SampleRecord> CTestSink::Samples() const {
    CAutoLock lock(&m_recordLock);
    return m_samples;
}

std::vector<SegmentRecord> CTestSink::Segments() const {
    CAutoLock lock(&m_recordLock);
    return m_segments;
}

int CTestSink::EndOfStreamCount() const {
    CAutoLock lock(&m_recordLock);
    return m_endOfStreamCount;
}

int CTestSink::BeginFlushCount() const {
    CAutoLock lock(&m_recordLock);
    return m_beginFlushCount;
}

int CTestSink::EndFlushCount() const {
    CAutoLock lock(&m_recordLock);
    return m_endFlushCount;
}

void CTestSink::ClearRecords() {
    CAutoLock lock(&m_recordLock);
    m_samples.clear();
    m_segments.clear();
    m_endOfStreamCount = 0;
    m_beginFlushCount = 0;
    m_endFlushCount = 0;
    // Reset along with the count, so that the next wait is for a new end of stream.
    ResetEvent(m_endOfStream);
}
