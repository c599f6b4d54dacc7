/*
 * Links the sending side of a transform filter to the filter object and relies on the input pin
 * for its media types. With no connected input it offers no types and accepts none, so the input
 * has to be connected first. Quality messages and seeking run the other way, from downstream
 * towards the input pin; seeking is carried by a helper object that is made on the first request
 * and lives until the pin is destroyed.
 */
#include "baseclasses/TransformOutputPin.h"

#include <control.h>
#include <vfwmsgs.h>
#include <new>

#include "baseclasses/PosPassThru.h"
#include "baseclasses/TransformFilter.h"
#include "baseclasses/TransformInputPin.h"
#include "platform/ResultMacros.h"

CTransformOutputPin::CTransformOutputPin(const char* objectName, CTransformFilter* filter,
                                         HRESULT* phr, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, pinName),
      m_pTransformFilter(filter) {}

CTransformOutputPin::~CTransformOutputPin() {
    // Gives back the reference taken in NonDelegatingQueryInterface; the pointer is null when
    // seeking was never asked for.
    if (m_pPosition != nullptr) {
        m_pPosition->NonDelegatingRelease();
    }
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        CAutoLock lock(&m_positionLock);
        if (m_pPosition == nullptr) {
            HRESULT hr = S_OK;
            // The pin's owner becomes the helper's outer unknown, so references callers take on
            // the seeking interfaces count on the pin's owner.
            auto* position = new (std::nothrow) CPosPassThru("Transform output seeking", GetOwner(),
                                                             &hr, m_pTransformFilter->m_pInput);
            if (position == nullptr) {
                *ppv = nullptr;
                return E_OUTOFMEMORY;
            }
            if (FAILED(hr)) {
                // No reference has been taken yet, so the object is deleted directly instead of
                // released.
                delete position;
                *ppv = nullptr;
                return hr;
            }
            m_pPosition = position;
            // This counts on the helper itself. An ordinary AddRef would go to the pin's owner,
            // and the pin would then keep itself alive.
            m_pPosition->NonDelegatingAddRef();
        }
        // The helper's ordinary QueryInterface would ask the owner, which leads back into this
        // method.
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* id) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    return CopyPinId(L"Out", id);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    RETURN_IF_FAILED(m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin));
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
    RETURN_IF_FAILED(m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin));
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* request) {
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (input == nullptr || !input->IsConnected()) {
        return E_INVALIDARG;
    }
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
    RETURN_IF_FAILED(CBaseOutputPin::SetMediaType(type));
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (input == nullptr || !input->IsConnected()) {
        // This is a success code, so a caller listing the types sees an empty list and not an
        // error.
        return VFW_S_NO_MORE_ITEMS;
    }
    return m_pTransformFilter->GetMediaType(position, type);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter* sender, Quality quality) {
    (void)sender;
    const HRESULT hr = m_pTransformFilter->AlterQuality(quality);
    // Any answer but S_FALSE, a failure included, ends the message here and goes back to the
    // sender.
    if (hr != S_FALSE) {
        return hr;
    }
    // The input pin's quality sink comes before its upstream peer, connected or not.
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (input == nullptr) {
        return VFW_E_NOT_FOUND;
    }
    return input->PassNotify(quality);
}
