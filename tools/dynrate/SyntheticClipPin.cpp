/*
 * Streams the clip's frames from a worker thread and restarts that thread on a seek. Active starts
 * it; Stream walks the frame indexes from m_start to m_stop, and DeliverFrame gets, paints, stamps
 * and delivers one buffer for each. Inactive and RestartStreaming follow the same order: raise
 * m_interrupting, unblock the thread by decommitting or flushing, join it, and only then lower the
 * flag. Joining first could wait forever on a delivery that is blocked downstream.
 */
#include "dynrate/SyntheticClipPin.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <algorithm>
#include <wrl/client.h>

#include "dynrate/SyntheticClipSource.h"

using Microsoft::WRL::ComPtr;

// ResetPositions reads the source's clip, so the source must have its clip constructed before it
// creates this pin.
CSyntheticClipPin::CSyntheticClipPin(CSyntheticClipSource* source, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("Synthetic clip pin", source, lock, phr, L"Out"), CSourceSeeking(lock),
      m_source(source) {
    ResetPositions();
}

// The thread works on this object's members, so it has to end before they are destroyed.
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

// Position 0 is the clip's one type; a later position ends the enumeration, and a negative one is
// an error.
HRESULT CSyntheticClipPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(m_source->Clip().MediaType());
}

// Tries the input pin's own allocator first and falls back to one created here if that one is
// missing, cannot hold the frames or is refused. The output stays null until an allocator is
// agreed; Detach then hands its reference to the caller.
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

// Only raises what was asked for: each property becomes the larger of the request and the clip's
// need. A 320 x 240 frame needs 320 * 240 * 2 = 153600 bytes.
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
    // An allocator may succeed and still grant less. Fewer buffers are acceptable down to one, but
    // a buffer smaller than requested is not, as PaintFrame writes a whole frame.
    return granted.cbBuffer >= wanted.cbBuffer && granted.cBuffers >= 1 ? S_OK : E_FAIL;
}

void CSyntheticClipPin::ResetPositions() {
    CAutoLock lock(ChangeLock());
    SetDuration(m_source->Clip().Duration());
    m_start = 0;
    m_position = 0;
}

HRESULT CSyntheticClipPin::Active() {
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    // Cleared before the thread starts, because a new run may get other memory at an address
    // painted earlier.
    m_paintedCount = 0;
    return m_thread.Start(StreamProc, this) ? S_OK : E_OUTOFMEMORY;
}

// Decommitting first makes a delivery that waits for a buffer give up.
HRESULT CSyntheticClipPin::Inactive() {
    // Raised before the decommit, so that the thread, woken by a failed GetDeliveryBuffer, finds
    // the flag set and does not report an error.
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
    // Taken once, so every sample of this run is timed from the same start even when a seek
    // changes m_start before the thread has ended.
    const REFERENCE_TIME segmentStart = m_start;
    m_position = segmentStart;
    DeliverNewSegment(segmentStart, m_stop, 1.0);
    // The first whole frame at or after the start, so no sample time is negative.
    const long first = static_cast<long>((segmentStart + clip.frameTime - 1) / clip.frameTime);
    // A wait of 0 only polls for the stop request.
    const auto interrupted = [&] { return m_interrupting || thread.WaitForStopRequest(0); };
    HRESULT hr = S_OK;
    // With 400000 per frame, a start of 500000 gives first = 899999 / 400000 = 2, and frame 2
    // leaves with the time 800000 - 500000 = 300000. The stop is exclusive and read again on each
    // pass.
    for (long index = first; index < clip.frames && index * clip.frameTime < m_stop; ++index) {
        if (interrupted()) {
            return;
        }
        hr = DeliverFrame(index, segmentStart, index == first);
        // S_FALSE ends the loop too: downstream wants no more samples, which is no error and leads
        // to a normal end of stream.
        if (hr != S_OK) {
            break;
        }
    }
    // Asked again because a stop or seek may itself have caused the failure that ended the loop.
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
    // Adding the segment start turns the sample time back into clip time. The position moves to
    // the frame's end whatever Deliver returned.
    m_position = segmentStart + stop;
    return hr;
}

void CSyntheticClipPin::PaintBuffer(BYTE* buffer, long index) {
    if (m_source->Painting() == ClipPainting::EveryFrame) {
        m_source->Clip().PaintFrame(buffer, index);
        return;
    }
    // Buffers are recognised by address. One already in the table keeps its old picture, so only
    // its times change.
    for (int i = 0; i < m_paintedCount; ++i) {
        if (m_painted[i] == buffer) {
            return;
        }
    }
    m_source->Clip().PaintFrame(buffer, index);
    // Once the table is full, further buffers are not remembered and are painted each time they
    // come round.
    if (m_paintedCount < kMaxPaintedBuffers) {
        m_painted[m_paintedCount++] = buffer;
    }
}

// The flush begins before the join, so a delivery blocked downstream returns, and ends after it,
// so no frame of the old segment can follow the flush.
void CSyntheticClipPin::RestartStreaming() {
    m_interrupting = true;
    DeliverBeginFlush();
    m_thread.StopAndJoin();
    DeliverEndFlush();
    m_interrupting = false;
    m_thread.Start(StreamProc, this);
}

void CSyntheticClipPin::LimitPositions(LONGLONG& start, LONGLONG& stop) const {
    const LONGLONG duration = m_duration;
    // The start is limited first because it is the lower bound for the stop. In a clip of
    // 50000000, a start of 60000000 and a stop of 10000000 both become 50000000.
    start = std::clamp(start, 0LL, duration);
    stop = std::clamp(stop, start, duration);
}

HRESULT CSyntheticClipPin::ChangeStart() {
    // Set here so that a stopped or unconnected pin reports the new position too; a restarted
    // thread sets it again itself.
    m_position = m_start.load();
    if (IsConnected() && !IsStopped()) {
        RestartStreaming();
    }
    return S_OK;
}

HRESULT CSyntheticClipPin::ChangeRate() {
    return m_rate == 1.0 ? S_OK : E_INVALIDARG;
}
