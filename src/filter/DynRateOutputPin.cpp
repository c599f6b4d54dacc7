/*
 * Answers queries for the two seeking interfaces from one object, created on demand from the
 * filter's engine and input pin, and leaves other interfaces to the base class.
 */
#include "filter/DynRateOutputPin.h"

#include "baseclasses/TransInPlaceInputPin.h"
#include "filter/DynRateCtrl.h"
#include "platform/ResultMacros.h"
#include "retiming/DynSeekingPassThru.h"

CDynRateOutputPin::CDynRateOutputPin(CDynRateCtrl* filter, HRESULT* phr)
    : CTransInPlaceOutputPin("CDynRateOutputPin", filter, phr, L"XForm Out"), m_filter(filter) {}

CDynRateOutputPin::~CDynRateOutputPin() = default;

STDMETHODIMP CDynRateOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid != IID_IMediaSeeking && riid != IID_IMediaPosition) {
        return CTransInPlaceOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    *ppv = nullptr;
    // Its own leaf lock: renderers ask for seeking from the streaming thread.
    CAutoLock lock(&m_seekingLock);
    // When Create fails, its error is returned with *ppv already null, and m_seeking being null
    // makes the next query try again.
    if (!m_seeking) {
        RETURN_IF_FAILED(
            CDynSeekingPassThru::Create(m_filter->Engine(), m_filter->InputPin(), &m_seeking));
    }
    return m_seeking->QueryInterface(riid, ppv);
}
