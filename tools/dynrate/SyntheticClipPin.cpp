#include "dynrate/SyntheticClipPin.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>
#include <algorithm>

#include "dynrate/SyntheticClipSource.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

bool IsMediaTime(const GUID* format) {
    return format == nullptr || IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME);
}

// One position argument of SetPositions applied to `position`; incremental values count
// from `current`. Answers whether the flags asked for a change.
bool ApplyPosition(LONGLONG& position, const LONGLONG* value, DWORD flags, LONGLONG current) {
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        position = *value;
        return true;
    case AM_SEEKING_RelativePositioning:
        position += *value;
        return true;
    case AM_SEEKING_IncrementalPositioning:
        position = current + *value;
        return true;
    default:
        return false;
    }
}

} // namespace

CSyntheticClipPin::CSyntheticClipPin(CSyntheticClipSource* source, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("Synthetic clip pin", source, lock, phr, L"Out"), m_source(source) {
    ResetPositions();
}

CSyntheticClipPin::~CSyntheticClipPin() {
    m_thread.StopAndJoin();
}

STDMETHODIMP CSyntheticClipPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSyntheticClipPin::CheckMediaType(const CMediaType* type) {
    return *type == m_source->Clip().MediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSyntheticClipPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(m_source->Clip().MediaType());
}

HRESULT CSyntheticClipPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (pin == nullptr || allocator == nullptr) {
        return E_POINTER;
    }
    *allocator = nullptr;
    const BOOL readOnly = m_source->ReadOnlySamples() ? TRUE : FALSE;
    ALLOCATOR_PROPERTIES request = RequestedProperties(pin);
    ComPtr<IMemAllocator> candidate;
    if (SUCCEEDED(pin->GetAllocator(&candidate)) && candidate) {
        ALLOCATOR_PROPERTIES wanted = request;
        if (SUCCEEDED(DecideBufferSize(candidate.Get(), &wanted)) &&
            SUCCEEDED(pin->NotifyAllocator(candidate.Get(), readOnly))) {
            *allocator = candidate.Detach();
            return S_OK;
        }
    }
    candidate.Reset();
    HRESULT hr = InitAllocator(&candidate);
    if (FAILED(hr)) {
        return hr;
    }
    hr = DecideBufferSize(candidate.Get(), &request);
    if (FAILED(hr)) {
        return hr;
    }
    hr = pin->NotifyAllocator(candidate.Get(), readOnly);
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CSyntheticClipPin::DecideBufferSize(IMemAllocator* allocator,
                                            ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES wanted = *request;
    wanted.cBuffers = std::max(wanted.cBuffers, m_source->BufferCount());
    wanted.cbBuffer = std::max(wanted.cbBuffer, static_cast<long>(m_source->Clip().FrameBytes()));
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);
    ALLOCATOR_PROPERTIES granted = {};
    const HRESULT hr = allocator->SetProperties(&wanted, &granted);
    if (FAILED(hr)) {
        return hr;
    }
    return granted.cbBuffer >= wanted.cbBuffer && granted.cBuffers >= 1 ? S_OK : E_FAIL;
}

void CSyntheticClipPin::ResetPositions() {
    m_start = 0;
    m_position = 0;
    m_stop = m_source->Clip().Duration();
}

HRESULT CSyntheticClipPin::Active() {
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    m_paintedCount = 0;
    return m_thread.Start(StreamProc, this) ? S_OK : E_OUTOFMEMORY;
}

// Decommitting first makes a delivery that waits for a buffer give up.
HRESULT CSyntheticClipPin::Inactive() {
    m_interrupting = true;
    const HRESULT hr = CBaseOutputPin::Inactive();
    m_thread.StopAndJoin();
    m_interrupting = false;
    return hr;
}

STDMETHODIMP CSyntheticClipPin::Notify(IBaseFilter* sender, Quality quality) {
    (void)sender;
    (void)quality;
    return S_OK;
}

void CSyntheticClipPin::StreamProc(void* pin, CWorkerThread& thread) {
    static_cast<CSyntheticClipPin*>(pin)->Stream(thread);
}

void CSyntheticClipPin::Stream(CWorkerThread& thread) {
    const SyntheticClip& clip = m_source->Clip();
    const REFERENCE_TIME segmentStart = m_start;
    m_position = segmentStart;
    DeliverNewSegment(segmentStart, m_stop, 1.0);
    // The first whole frame at or after the start, so no sample time is negative.
    const long first = static_cast<long>((segmentStart + clip.frameTime - 1) / clip.frameTime);
    const auto interrupted = [&] { return m_interrupting || thread.WaitForStopRequest(0); };
    HRESULT hr = S_OK;
    for (long index = first; index < clip.frames && index * clip.frameTime < m_stop; ++index) {
        if (interrupted()) {
            return;
        }
        hr = DeliverFrame(index, segmentStart, index == first);
        if (hr != S_OK) {
            break;
        }
    }
    if (interrupted()) {
        return;
    }
    if (FAILED(hr)) {
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    DeliverEndOfStream();
}

HRESULT CSyntheticClipPin::DeliverFrame(long index, REFERENCE_TIME segmentStart, bool first) {
    const SyntheticClip& clip = m_source->Clip();
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) {
        return hr;
    }
    PaintBuffer(buffer, index);
    REFERENCE_TIME start = index * clip.frameTime - segmentStart;
    REFERENCE_TIME stop = start + clip.frameTime;
    LONGLONG mediaStart = index;
    LONGLONG mediaStop = index + 1;
    sample->SetActualDataLength(static_cast<long>(clip.FrameBytes()));
    sample->SetTime(&start, &stop);
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(first ? TRUE : FALSE);
    hr = Deliver(sample.Get());
    m_position = segmentStart + stop;
    return hr;
}

void CSyntheticClipPin::PaintBuffer(BYTE* buffer, long index) {
    if (m_source->Painting() == ClipPainting::EveryFrame) {
        m_source->Clip().PaintFrame(buffer, index);
        return;
    }
    for (int i = 0; i < m_paintedCount; ++i) {
        if (m_painted[i] == buffer) {
            return;
        }
    }
    m_source->Clip().PaintFrame(buffer, index);
    if (m_paintedCount < kMaxPaintedBuffers) {
        m_painted[m_paintedCount++] = buffer;
    }
}

void CSyntheticClipPin::RestartStreaming() {
    m_interrupting = true;
    DeliverBeginFlush();
    m_thread.StopAndJoin();
    DeliverEndFlush();
    m_interrupting = false;
    m_thread.Start(StreamProc, this);
}

STDMETHODIMP CSyntheticClipPin::GetCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    *capabilities = kSeekingCapabilities;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::CheckCapabilities(DWORD* capabilities) {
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

STDMETHODIMP CSyntheticClipPin::IsFormatSupported(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP CSyntheticClipPin::QueryPreferredFormat(GUID* format) {
    return GetTimeFormat(format);
}

STDMETHODIMP CSyntheticClipPin::GetTimeFormat(GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::IsUsingTimeFormat(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP CSyntheticClipPin::SetTimeFormat(const GUID* format) {
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSyntheticClipPin::GetDuration(LONGLONG* duration) {
    if (duration == nullptr) {
        return E_POINTER;
    }
    *duration = m_source->Clip().Duration();
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::GetStopPosition(LONGLONG* stop) {
    if (stop == nullptr) {
        return E_POINTER;
    }
    *stop = m_stop;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr) {
        return E_POINTER;
    }
    *current = m_position;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                  LONGLONG source, const GUID* sourceFormat) {
    if (target == nullptr) {
        return E_POINTER;
    }
    if (!IsMediaTime(targetFormat) || !IsMediaTime(sourceFormat)) {
        return E_INVALIDARG;
    }
    *target = source;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                             DWORD stopFlags) {
    const bool moveCurrent = (currentFlags & AM_SEEKING_PositioningBitsMask) != 0;
    const bool moveStop = (stopFlags & AM_SEEKING_PositioningBitsMask) != 0;
    if ((moveCurrent && current == nullptr) || (moveStop && stop == nullptr)) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    const LONGLONG duration = m_source->Clip().Duration();
    LONGLONG newStart = m_start;
    LONGLONG newStop = m_stop;
    if (moveCurrent) {
        ApplyPosition(newStart, current, currentFlags, m_position);
    }
    if (moveStop) {
        ApplyPosition(newStop, stop, stopFlags, m_position);
    }
    newStart = std::clamp(newStart, 0LL, duration);
    newStop = std::clamp(newStop, newStart, duration);
    m_stop = newStop;
    if (moveCurrent) {
        m_start = newStart;
        m_position = newStart;
    }
    if (current != nullptr && (currentFlags & AM_SEEKING_ReturnTime) != 0) {
        *current = newStart;
    }
    if (stop != nullptr && (stopFlags & AM_SEEKING_ReturnTime) != 0) {
        *stop = newStop;
    }
    if (moveCurrent && IsConnected() && !IsStopped()) {
        RestartStreaming();
    }
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current == nullptr || stop == nullptr) {
        return E_POINTER;
    }
    *current = m_position;
    *stop = m_stop;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest != nullptr) {
        *earliest = 0;
    }
    if (latest != nullptr) {
        *latest = m_source->Clip().Duration();
    }
    return S_OK;
}

// The clip plays at its own speed only; the rate filter downstream changes the time line.
STDMETHODIMP CSyntheticClipPin::SetRate(double rate) {
    return rate == 1.0 ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSyntheticClipPin::GetRate(double* rate) {
    if (rate == nullptr) {
        return E_POINTER;
    }
    *rate = 1.0;
    return S_OK;
}

STDMETHODIMP CSyntheticClipPin::GetPreroll(LONGLONG* preroll) {
    if (preroll == nullptr) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}
