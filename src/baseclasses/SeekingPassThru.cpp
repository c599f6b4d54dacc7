/*
 * Answers the two seeking interfaces through an inner pass-through that Init makes once and the
 * destructor releases. Until then queries for them fail, and m_lock keeps a query from meeting a
 * half-finished Init.
 */
#include "baseclasses/SeekingPassThru.h"

#include <new>

#include "platform/ResultMacros.h"

CSeekingPassThru::CSeekingPassThru(const char* name, IUnknown* outer, HRESULT* /*phr*/)
    : CUnknown(name, outer) {}

CSeekingPassThru::~CSeekingPassThru() {
    if (m_passThru != nullptr) {
        m_passThru->NonDelegatingRelease();
    }
}

STDMETHODIMP CSeekingPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_ISeekingPassThru) {
        return GetInterface(static_cast<ISeekingPassThru*>(this), ppv);
    }
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        CAutoLock lock(&m_lock);
        if (m_passThru == nullptr) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The non-delegating query is needed: the delegating one goes to the owner, which may be
        // this object, and would come back here.
        return m_passThru->NonDelegatingQueryInterface(riid, ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSeekingPassThru::Init(BOOL renderer, IPin* pin) {
    CAutoLock lock(&m_lock);
    if (m_passThru != nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    CPosPassThru* passThru = CreatePosPassThru(renderer, pin, &hr);
    if (passThru == nullptr) {
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    // Taken before hr is checked, so that the failure path can discard the object by releasing it.
    passThru->NonDelegatingAddRef();
    if (FAILED(hr)) {
        passThru->NonDelegatingRelease();
        return hr;
    }
    m_passThru = passThru;
    return S_OK;
}

CPosPassThru* CSeekingPassThru::CreatePosPassThru(BOOL /*renderer*/, IPin* pin, HRESULT* phr) {
    return new (std::nothrow) CPosPassThru(nullptr, GetOwner(), phr, pin);
}
