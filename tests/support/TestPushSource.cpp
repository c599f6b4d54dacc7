#include "support/TestPushSource.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// {6A1C6F0B-2D54-4E0F-9E43-1B7E4F7C5A10}
const CLSID CLSID_TestPushSource = {
    0x6a1c6f0b, 0x2d54, 0x4e0f, {0x9e, 0x43, 0x1b, 0x7e, 0x4f, 0x7c, 0x5a, 0x10}};

constexpr DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

bool IsMediaTime(const GUID* format) {
    return format == nullptr || IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME);
}

// Applies one position argument of SetPositions; incremental values count from `current`.
void ApplyPosition(LONGLONG& position, const LONGLONG* value, DWORD flags, LONGLONG current) {
    if (value == nullptr) {
        return;
    }
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        position = *value;
        break;
    case AM_SEEKING_RelativePositioning:
        position += *value;
        break;
    case AM_SEEKING_IncrementalPositioning:
        position = current + *value;
        break;
    default:
        break;
    }
}

void FillPattern(BYTE* data, long length, BYTE seed) {
    for (long i = 0; i < length; ++i) {
        data[i] = TestPatternByte(seed, i);
    }
}

bool HoldsPattern(const BYTE* data, long length, BYTE seed) {
    for (long i = 0; i < length; ++i) {
        if (data[i] != TestPatternByte(seed, i)) {
            return false;
        }
    }
    return true;
}

} // namespace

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
    : CBaseOutputPin("Test source pin", source, lock, phr, L"Out"), m_source(source) {}

STDMETHODIMP CTestPushSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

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
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(m_source->m_types[static_cast<size_t>(position)]);
}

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
    hr = pin->NotifyAllocator(candidate.Get(), m_source->m_readOnly ? TRUE : FALSE);
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CTestPushSourcePin::DecideBufferSize(IMemAllocator* allocator,
                                             ALLOCATOR_PROPERTIES* request) {
    (void)request;
    ALLOCATOR_PROPERTIES wanted = m_source->m_properties;
    ALLOCATOR_PROPERTIES granted = {};
    const HRESULT hr = allocator->SetProperties(&wanted, &granted);
    if (FAILED(hr)) {
        return hr;
    }
    return granted.cBuffers >= wanted.cBuffers && granted.cbBuffer >= wanted.cbBuffer ? S_OK
                                                                                      : E_FAIL;
}

STDMETHODIMP CTestPushSourcePin::Notify(IBaseFilter* sender, Quality quality) {
    if (m_pQSink != nullptr) {
        return m_pQSink->Notify(sender, quality);
    }
    m_source->m_quality.Add(sender, quality);
    return S_OK;
}

void CTestPushSourcePin::Record(const SeekingCall& call) {
    CAutoLock lock(&m_source->m_recordLock);
    m_source->m_seekingCalls.push_back(call);
}

STDMETHODIMP CTestPushSourcePin::GetCapabilities(DWORD* capabilities) {
    Record({"GetCapabilities"});
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    *capabilities = kSeekingCapabilities;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::CheckCapabilities(DWORD* capabilities) {
    Record({"CheckCapabilities"});
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    const DWORD asked = *capabilities;
    *capabilities &= kSeekingCapabilities;
    if (*capabilities == asked) {
        return S_OK;
    }
    return *capabilities != 0 ? S_FALSE : E_FAIL;
}

STDMETHODIMP CTestPushSourcePin::IsFormatSupported(const GUID* format) {
    SeekingCall call{"IsFormatSupported"};
    call.format = format != nullptr ? *format : GUID_NULL;
    Record(call);
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP CTestPushSourcePin::QueryPreferredFormat(GUID* format) {
    Record({"QueryPreferredFormat"});
    if (format == nullptr) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetTimeFormat(GUID* format) {
    Record({"GetTimeFormat"});
    if (format == nullptr) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::IsUsingTimeFormat(const GUID* format) {
    SeekingCall call{"IsUsingTimeFormat"};
    call.format = format != nullptr ? *format : GUID_NULL;
    Record(call);
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP CTestPushSourcePin::SetTimeFormat(const GUID* format) {
    SeekingCall call{"SetTimeFormat"};
    call.format = format != nullptr ? *format : GUID_NULL;
    Record(call);
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CTestPushSourcePin::GetDuration(LONGLONG* duration) {
    Record({"GetDuration"});
    if (duration == nullptr) {
        return E_POINTER;
    }
    *duration = m_source->m_duration;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetStopPosition(LONGLONG* stop) {
    Record({"GetStopPosition"});
    if (stop == nullptr) {
        return E_POINTER;
    }
    *stop = m_source->m_stop;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetCurrentPosition(LONGLONG* current) {
    Record({"GetCurrentPosition"});
    if (current == nullptr) {
        return E_POINTER;
    }
    *current = m_source->m_current;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                   LONGLONG source, const GUID* sourceFormat) {
    SeekingCall call{"ConvertTimeFormat"};
    call.current = source;
    Record(call);
    if (target == nullptr) {
        return E_POINTER;
    }
    if (!IsMediaTime(targetFormat) || !IsMediaTime(sourceFormat)) {
        return E_INVALIDARG;
    }
    *target = source;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                              DWORD stopFlags) {
    SeekingCall call{"SetPositions"};
    call.current = current != nullptr ? *current : 0;
    call.currentFlags = currentFlags;
    call.stop = stop != nullptr ? *stop : 0;
    call.stopFlags = stopFlags;
    Record(call);
    ApplyPosition(m_source->m_current, current, currentFlags, m_source->m_current);
    ApplyPosition(m_source->m_stop, stop, stopFlags, m_source->m_current);
    if (current != nullptr && (currentFlags & AM_SEEKING_ReturnTime) != 0) {
        *current = m_source->m_current;
    }
    if (stop != nullptr && (stopFlags & AM_SEEKING_ReturnTime) != 0) {
        *stop = m_source->m_stop;
    }
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    Record({"GetPositions"});
    if (current != nullptr) {
        *current = m_source->m_current;
    }
    if (stop != nullptr) {
        *stop = m_source->m_stop;
    }
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    Record({"GetAvailable"});
    if (earliest != nullptr) {
        *earliest = 0;
    }
    if (latest != nullptr) {
        *latest = m_source->m_duration;
    }
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::SetRate(double rate) {
    SeekingCall call{"SetRate"};
    call.rate = rate;
    Record(call);
    if (rate <= 0.0) {
        return E_INVALIDARG;
    }
    m_source->m_rate = rate;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetRate(double* rate) {
    Record({"GetRate"});
    if (rate == nullptr) {
        return E_POINTER;
    }
    *rate = m_source->m_rate;
    return S_OK;
}

STDMETHODIMP CTestPushSourcePin::GetPreroll(LONGLONG* preroll) {
    Record({"GetPreroll"});
    if (preroll == nullptr) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}

CTestPushSource::CTestPushSource()
    : CBaseFilter("Test push source", nullptr, &m_lock, CLSID_TestPushSource) {
    HRESULT hr = S_OK;
    m_pin = new CTestPushSourcePin(this, &m_lock, &hr);
}

CTestPushSource::~CTestPushSource() {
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

HRESULT CTestPushSource::Deliver(const TestSampleSetup& setup) {
    ComPtr<IMediaSample> sample;
    HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr)) {
        return hr;
    }
    if (setup.length > sample->GetSize()) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    FillPattern(data, setup.length, setup.seed);
    sample->SetActualDataLength(setup.length);
    REFERENCE_TIME start = setup.start;
    REFERENCE_TIME stop = setup.stop;
    sample->SetTime(setup.hasTime ? &start : nullptr, setup.hasTime ? &stop : nullptr);
    LONGLONG mediaStart = setup.mediaStart;
    LONGLONG mediaStop = setup.mediaStop;
    sample->SetMediaTime(setup.hasMediaTime ? &mediaStart : nullptr,
                         setup.hasMediaTime ? &mediaStop : nullptr);
    sample->SetSyncPoint(setup.syncPoint ? TRUE : FALSE);
    sample->SetDiscontinuity(setup.discontinuity ? TRUE : FALSE);

    const HRESULT delivered = m_pin->Deliver(sample.Get());
    DeliveryRecord record{sample.Get(), delivered, HoldsPattern(data, setup.length, setup.seed)};
    CAutoLock lock(&m_recordLock);
    m_deliveries.push_back(record);
    return delivered;
}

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
    for (const SeekingCall& call : SeekingCalls()) {
        if (call.operation == operation) {
            matching.push_back(call);
        }
    }
    return matching;
}
