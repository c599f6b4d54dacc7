/*
 * Answers seeking queries on the output pin with a separate pass-through object and leaves other
 * interfaces to the base pin. The object is built on first request from the filter's engine and
 * input pin, then reused. The lock keeps two callers from each creating one.
 */
#include "audiofilter/AudioTempoOutputPin.h"

#include "audiofilter/AudioTempo.h"
#include "baseclasses/TransformInputPin.h"
#include "platform/ResultMacros.h"
#include "retiming/DynSeekingPassThru.h"

CAudioTempoOutputPin::CAudioTempoOutputPin(CAudioTempo* filter, HRESULT* phr)
    : CTransformOutputPin("CAudioTempoOutputPin", filter, phr, L"Output"), m_filter(filter) {}

CAudioTempoOutputPin::~CAudioTempoOutputPin() = default;

STDMETHODIMP CAudioTempoOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid != IID_IMediaSeeking && riid != IID_IMediaPosition) {
        return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    *ppv = nullptr;
    // Its own leaf lock: renderers ask for seeking from the streaming thread.
    CAutoLock lock(&m_seekingLock);
    if (!m_seeking) {
        RETURN_IF_FAILED(
            CDynSeekingPassThru::Create(m_filter->Engine(), m_filter->InputPin(), &m_seeking));
    }
    return m_seeking->QueryInterface(riid, ppv);
}
