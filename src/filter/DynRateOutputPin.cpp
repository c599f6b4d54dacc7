#include "filter/DynRateOutputPin.h"

#include <new>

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
    if (!m_seeking) {
        HRESULT hr = S_OK;
        CDynSeekingPassThru* seeking =
            new (std::nothrow) CDynSeekingPassThru(nullptr, &hr, m_filter->Engine());
        if (seeking == nullptr) {
            return E_OUTOFMEMORY;
        }
        Microsoft::WRL::ComPtr<ISeekingPassThru> passThru;
        hr = seeking->NonDelegatingQueryInterface(IID_PPV_ARGS(&passThru));
        if (FAILED(hr)) {
            delete seeking; // no reference was handed out
            return hr;
        }
        RETURN_IF_FAILED(passThru->Init(FALSE, m_filter->InputPin()));
        m_seeking = passThru;
    }
    return m_seeking->QueryInterface(riid, ppv);
}
