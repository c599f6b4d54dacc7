/*
 * Ends a graph as its renderer: it holds each sample until its presentation time, hands it to the
 * observers and reports completion. Stop, Pause, Run and the flush calls steer the streaming
 * thread inside Render through events: m_runEvent lets samples pass, m_abortEvent breaks off a
 * wait, and m_clockEvent is signalled by the clock. The end of the stream is remembered in
 * m_endOfStream and reported once the filter runs.
 */
#include "dynrate/TimelineSink.h"

#include <evcode.h>
#include <vfwmsgs.h>
#include <new>
#include <wrl/client.h>

#include "baseclasses/PosPassThru.h"
#include "dynrate/TimelineSinkPin.h"

using Microsoft::WRL::ComPtr;

namespace {

// {514EE798-D2B9-46E4-968E-C00205B3F3D1}
const CLSID CLSID_TimelineSink = {
    0x514ee798, 0xd2b9, 0x46e4, {0x96, 0x8e, 0xc0, 0x02, 0x05, 0xb3, 0xf3, 0xd1}};

} // namespace

CTimelineSink::CTimelineSink(HRESULT* phr)
    : CBaseFilter("Timeline sink", nullptr, &m_lock, CLSID_TimelineSink) {
    // The filter begins stopped, so a sample that arrives before the first Pause is turned away
    // instead of waiting.
    m_abortEvent.Set();
    if (!m_runEvent.IsValid() || !m_abortEvent.IsValid() || !m_clockEvent.IsValid()) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    m_pin = new (std::nothrow) CTimelineSinkPin(this, &m_lock, phr);
    if (m_pin == nullptr) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    m_seeking = new (std::nothrow) CPosPassThru("Timeline sink seeking", GetOwner(), phr, m_pin);
    if (m_seeking == nullptr) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    // The object is aggregated, so a plain AddRef would count on its outer owner. The
    // non-delegating call holds the object itself, and the destructor releases it the same way.
    m_seeking->NonDelegatingAddRef();
}

CTimelineSink::~CTimelineSink() {
    // Released before the pin it was built on. Either pointer may be null here if the constructor
    // returned early.
    if (m_seeking != nullptr) {
        m_seeking->NonDelegatingRelease();
    }
    delete m_pin;
}

STDMETHODIMP CTimelineSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    }
    if ((riid == IID_IMediaSeeking || riid == IID_IMediaPosition) && m_seeking != nullptr) {
        // Asks the inner object directly, since its delegating QueryInterface would lead back to
        // this filter.
        return m_seeking->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTimelineSink::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

// Marks the sink as a renderer, so the filter graph counts on its EC_COMPLETE before it reports
// the end of playback.
STDMETHODIMP_(ULONG) CTimelineSink::GetMiscFlags() {
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

// Releases a sample that waits, before the pin is deactivated.
STDMETHODIMP CTimelineSink::Stop() {
    m_runEvent.Reset();
    m_abortEvent.Set();
    return CBaseFilter::Stop();
}

// Only a pause from the stopped state resets the count and the end flags. A pause while running
// keeps them, so the frame limit spans it.
STDMETHODIMP CTimelineSink::Pause() {
    CAutoLock lock(&m_lock);
    if (IsStopped()) {
        // A new stream starts.
        m_rendered = 0;
        m_endOfStream = false;
        m_completeSent = false;
        m_abortEvent.Reset();
    }
    m_runEvent.Reset();
    return CBaseFilter::Pause();
}

STDMETHODIMP CTimelineSink::Run(REFERENCE_TIME start) {
    // The base class goes first so that m_tStart holds the new start time before a waiting sample
    // is let through and reads it.
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr)) {
        return hr;
    }
    m_runEvent.Set();
    // End of stream that arrived while paused completes now.
    if (m_endOfStream) {
        CompleteWhenRunning();
    }
    return hr;
}

// Runs on the upstream thread and blocks it until the sample is due. S_FALSE tells upstream to
// send no more: after a stop or flush, at the end time or at the frame limit. A limit of 0 means
// none.
HRESULT CTimelineSink::Render(IMediaSample* sample) {
    if (m_frameLimit > 0 && m_rendered >= m_frameLimit) {
        return S_FALSE;
    }
    if (!WaitUntilRunning()) {
        return S_FALSE;
    }
    const SampleTimes times = ReadSampleTimes(sample);
    // The first sample that starts at or after the end time is not shown; it ends the stream in
    // its place.
    if (m_hasEndTime && times.hasTimes && times.start >= m_endTime) {
        EndOfStream();
        return S_FALSE;
    }
    if (times.hasTimes && !WaitForPresentationTime(times.start)) {
        return S_FALSE;
    }
    if (m_observer) {
        m_observer(times);
    }
    if (m_dataObserver) {
        // The buffer belongs to the sample, so an observer must not keep the pointer after the
        // call.
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data))) {
            m_dataObserver(times, data, sample->GetActualDataLength());
        }
    }
    // With a limit of 3, the third sample is still observed and then ends the stream; a fourth is
    // refused at the top.
    if (++m_rendered == m_frameLimit) {
        // Upstream stops at S_FALSE and the graph completes.
        EndOfStream();
        return S_FALSE;
    }
    return S_OK;
}

void CTimelineSink::EndOfStream() {
    // The flag is set before the event is tested, while Run sets the event before it tests the
    // flag. Whichever comes second sees the other, so completion is not lost; if both see it,
    // m_completeSent lets one through.
    m_endOfStream = true;
    if (m_runEvent.IsSet()) {
        CompleteWhenRunning();
    }
}

void CTimelineSink::BeginFlush() {
    // Takes no lock, so a waiting sample is released at once and Render returns S_FALSE.
    m_abortEvent.Set();
}

// After a flush the stream continues from a new position and ends again.
void CTimelineSink::EndFlush() {
    CAutoLock lock(&m_lock);
    m_endOfStream = false;
    m_completeSent = false;
    // In a stopped filter the abort event stays set, so samples are still refused until the next
    // Pause.
    if (!IsStopped()) {
        m_abortEvent.Reset();
    }
}

bool CTimelineSink::WaitUntilRunning() {
    // Running and not stopped or flushing, as for nearly every sample: no wait.
    if (!m_abortEvent.IsSet() && m_runEvent.IsSet()) {
        return true;
    }
    // When both events are set the wait reports the lower index, so the abort comes first in the
    // array and wins.
    const HANDLE events[] = {m_abortEvent.Get(), m_runEvent.Get()};
    return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

// Returns false only when the wait did not end with the clock's event, as after a stop or flush.
// Without a clock samples pass at once.
bool CTimelineSink::WaitForPresentationTime(REFERENCE_TIME start) {
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME streamStart = 0;
    {
        // Held only to copy the clock and start time. Waiting under the lock would block Pause and
        // EndFlush, and the ComPtr keeps the clock alive meanwhile.
        CAutoLock lock(&m_lock);
        clock = m_pClock;
        streamStart = m_tStart;
    }
    if (!clock) {
        return true;
    }
    DWORD_PTR cookie = 0;
    ResetEvent(m_clockEvent.Get()); // a wake-up of an abandoned wait must not count
    // The clock signals at the sum of both times: a stream started at 50000000 shows a sample of
    // 400000 at 50400000.
    if (FAILED(clock->AdviseTime(streamStart, start, reinterpret_cast<HEVENT>(m_clockEvent.Get()),
                                 &cookie))) {
        return true; // a time long past, or a clock that cannot advise: show it now
    }
    const HANDLE events[] = {m_abortEvent.Get(), m_clockEvent.Get()};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    // Cancels the request if the wait was broken off before the clock fired.
    clock->Unadvise(cookie);
    return woken == WAIT_OBJECT_0 + 1;
}

void CTimelineSink::CompleteWhenRunning() {
    // exchange returns the old value, so when two threads arrive together only one sends the
    // event.
    if (!m_completeSent.exchange(true)) {
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
}
