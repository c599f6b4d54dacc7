/*
 * Moves samples from one input pin to one output pin and keeps the streaming state around that
 * path. The pins are made together on first use, and Pause and Stop then bracket the streaming
 * with StartStreaming and StopStreaming. In between, Receive gets an output buffer, has Transform
 * fill it and delivers it, while stream events are passed straight to the output pin. A dropped
 * sample leaves a flag that marks the next output sample as discontinuous. Code that needs both
 * locks takes m_csFilter before m_csReceive.
 */
#include "baseclasses/TransformFilter.h"

#include <evcode.h>
#include <vfwmsgs.h>
#include <cwchar>
#include <new>
#include <wrl/client.h>

#include "baseclasses/SampleProperties.h"
#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

// Bases are constructed before members, so CBaseFilter receives the address of a lock that is not
// constructed yet; its constructor may keep the pointer but must not lock it.
CTransformFilter::CTransformFilter(const char* objectName, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(objectName, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
    // The output pin's seeking refers to the input pin, so it goes first.
    delete m_pOutput;
    delete m_pInput;
}

int CTransformFilter::GetPinCount() {
    return 2;
}

// Null means either that n is neither 0 nor 1 or that the pins could not be created. The pointer
// is lent, without a reference.
CBasePin* CTransformFilter::GetPin(int n) {
    return CreatePins() ? ExistingPin(n) : nullptr;
}

CTransformInputPin* CTransformFilter::CreateInputPin(HRESULT* phr) {
    return new (std::nothrow) CTransformInputPin("Transform input pin", this, phr, L"XForm In");
}

CTransformOutputPin* CTransformFilter::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow) CTransformOutputPin("Transform output pin", this, phr, L"XForm Out");
}

// The pins exist as a pair or not at all, which is why testing m_pInput alone is enough here.
bool CTransformFilter::CreatePins() {
    if (m_pInput != nullptr) {
        return true;
    }
    HRESULT hr = S_OK;
    m_pInput = CreateInputPin(&hr);
    // A pin can be allocated and still report failure through hr, so both are tested; deleting
    // null does nothing.
    if (m_pInput == nullptr || FAILED(hr)) {
        delete m_pInput;
        m_pInput = nullptr;
        return false;
    }
    m_pOutput = CreateOutputPin(&hr);
    if (m_pOutput == nullptr || FAILED(hr)) {
        delete m_pOutput;
        m_pOutput = nullptr;
        delete m_pInput;
        m_pInput = nullptr;
        return false;
    }
    return true;
}

CBasePin* CTransformFilter::ExistingPin(int n) const {
    switch (n) {
    case 0:
        return m_pInput;
    case 1:
        return m_pOutput;
    default:
        return nullptr;
    }
}

// An unknown id is refused before GetPin is called, so such a lookup does not create the pins.
// GetInterface adds the reference that the caller must release.
STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    RETURN_HR_IF_NULL(E_POINTER, pin);
    *pin = nullptr;
    CBasePin* found = nullptr;
    if (std::wcscmp(id, L"In") == 0) {
        found = GetPin(0);
    } else if (std::wcscmp(id, L"Out") == 0) {
        found = GetPin(1);
    } else {
        return VFW_E_NOT_FOUND;
    }
    if (found == nullptr) {
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IPin*>(found), reinterpret_cast<void**>(pin));
}

bool CTransformFilter::FullyConnected() const {
    return m_pInput != nullptr && m_pOutput != nullptr && m_pInput->IsConnected() &&
           m_pOutput->IsConnected();
}

STDMETHODIMP CTransformFilter::Stop() {
    CAutoLock state(&m_csFilter);
    if (m_State == State_Stopped) {
        return S_OK;
    }
    if (!FullyConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
        return S_OK;
    }
    // Decommitting the input side first releases an upstream thread that waits for a
    // buffer, so that the receive lock becomes free.
    m_pInput->Inactive();
    // Waits for a Receive in progress to finish, so the output pin is not deactivated in the
    // middle of a delivery.
    CAutoLock receive(&m_csReceive);
    m_pOutput->Inactive();
    const HRESULT hr = StopStreaming();
    // If StopStreaming fails, m_State stays as it was, and a later Stop goes through these steps
    // again.
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
    CAutoLock state(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        // Nothing changes.
    } else if (m_pInput == nullptr || !m_pInput->IsConnected()) {
        // Without input nothing will ever arrive; tell downstream so it does not wait.
        if (m_pOutput != nullptr && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = true;
        }
        m_State = State_Paused;
    } else if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
    } else {
        // Going from running to paused must not start streaming again, so StartStreaming, and its
        // undoing after a failure, belong only to the step from stopped.
        const bool starting = m_State == State_Stopped;
        if (starting) {
            // The receive lock covers StartStreaming only and is released before
            // CBaseFilter::Pause activates the pins.
            CAutoLock receive(&m_csReceive);
            hr = StartStreaming();
        }
        if (SUCCEEDED(hr)) {
            hr = CBaseFilter::Pause();
            if (FAILED(hr) && starting) {
                // The pins could not be activated: streaming does not start after all.
                CAutoLock receive(&m_csReceive);
                StopStreaming();
            }
        }
    }
    // Reached on every path, even when already paused or after a failure, so the next dropped
    // sample raises its event again.
    m_bSampleSkipped = false;
    m_bQualityChanged = false;
    return hr;
}

// Not pure, so that a filter working with another form of Transform need not implement this one; a
// filter that uses the base's Receive must override it.
HRESULT CTransformFilter::Transform(IMediaSample* in, IMediaSample* out) {
    (void)in;
    (void)out;
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::StartStreaming() {
    return S_OK;
}

HRESULT CTransformFilter::StopStreaming() {
    return S_OK;
}

HRESULT CTransformFilter::AlterQuality(Quality quality) {
    (void)quality;
    return S_FALSE;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    (void)direction;
    (void)type;
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION direction, IPin* pin) {
    (void)direction;
    (void)pin;
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION direction) {
    (void)direction;
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) {
    (void)direction;
    (void)receivePin;
    return S_OK;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
    *out = nullptr;
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    DWORD flags = 0;
    if (m_bSampleSkipped) {
        flags |= AM_GBF_PREVFRAMESKIPPED;
    }
    if ((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) == 0) {
        flags |= AM_GBF_NOTASYNCPOINT;
    }
    REFERENCE_TIME start = props->tStart;
    REFERENCE_TIME stop = props->tStop;
    // Times are passed on only where the flags vouch for them: a sample with just a start gives
    // &start and null, and one with just a stop gives two nulls.
    const bool timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    const bool stopped = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    ComPtr<IMediaSample> sample;
    RETURN_IF_FAILED(m_pOutput->GetDeliveryBuffer(&sample, timed ? &start : nullptr,
                                                  timed && stopped ? &stop : nullptr, flags));
    RETURN_IF_FAILED(CopySampleProperties(in, sample.Get()));
    // Downstream must know that a frame is missing before this one.
    if (m_bSampleSkipped) {
        // Set after the properties are copied, so that the input's own discontinuity flag cannot
        // replace it.
        sample->SetDiscontinuity(TRUE);
    }
    *out = sample.Detach();
    return S_OK;
}

// If samples 3, 4 and 5 are dropped, only 3 raises the event. Delivering 6 clears
// m_bSampleSkipped, but m_bQualityChanged stays set until the next Pause.
void CTransformFilter::NoteSkippedSample() {
    m_bSampleSkipped = true;
    if (!m_bQualityChanged) {
        m_bQualityChanged = true;
        NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
    }
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA) {
        return m_pOutput->Deliver(sample);
    }
    ComPtr<IMediaSample> out;
    RETURN_IF_FAILED(InitializeOutputSample(sample, &out));
    const HRESULT hr = Transform(sample, out.Get());
    // The drop is reported upstream as S_OK, because S_FALSE from a Receive tells the sender to
    // stop sending.
    if (hr == S_FALSE) {
        NoteSkippedSample();
        return S_OK;
    }
    RETURN_IF_FAILED(hr);
    // Cleared only now, since InitializeOutputSample needed the old value: after a drop of sample
    // 5, sample 6 is marked and 7 is not. A failed Transform leaves the flag alone.
    m_bSampleSkipped = false;
    return m_pOutput->Deliver(out.Get());
}

// Without an output pin there is nobody to tell, so this and the three events below count as done.
// Otherwise the output pin's result goes back to the caller.
HRESULT CTransformFilter::EndOfStream() {
    return m_pOutput != nullptr ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush() {
    return m_pOutput != nullptr ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
    return m_pOutput != nullptr ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pOutput != nullptr ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}
