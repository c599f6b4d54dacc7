#include "baseclasses/TransInPlaceOutputPin.h"

#include <vfwmsgs.h>
#include <wrl/client.h>

#include "baseclasses/TransInPlaceFilter.h"
#include "baseclasses/TransInPlaceInputPin.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const char* objectName, CTransInPlaceFilter* filter,
                                               HRESULT* phr, LPCWSTR pinName)
    : CTransformOutputPin(objectName, filter, phr, pinName), m_pTIPFilter(filter) {}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = nullptr;
    ComPtr<IPin> upstream;
    if (m_pTIPFilter->InputPin()->ConnectedTo(&upstream) != S_OK) {
        return VFW_E_NOT_CONNECTED;
    }
    return upstream->EnumMediaTypes(types);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* type) {
    const HRESULT hr = m_pTIPFilter->CheckInputType(type);
    if (hr != S_OK) {
        return hr;
    }
    if (!IsStopped() && m_pTIPFilter->UsingDifferentAllocators()) {
        return *type == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    IPin* upstream = m_pTIPFilter->InputPin()->GetConnected();
    if (upstream != nullptr && upstream->QueryAccept(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (pin == nullptr || allocator == nullptr) {
        return E_POINTER;
    }
    *allocator = nullptr;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    IMemAllocator* inputAllocator = input->PeekAllocator();
    if (inputAllocator != nullptr && input->CanShareAllocator() &&
        SUCCEEDED(pin->NotifyAllocator(inputAllocator, input->IsReadOnly()))) {
        *allocator = inputAllocator;
        inputAllocator->AddRef();
        return S_OK;
    }

    // An allocator of the output's own; the input's would be shared after all.
    ALLOCATOR_PROPERTIES request = RequestedProperties(pin);
    ComPtr<IMemAllocator> candidate;
    if (SUCCEEDED(pin->GetAllocator(&candidate)) && candidate &&
        candidate.Get() != inputAllocator) {
        ALLOCATOR_PROPERTIES wanted = request;
        if (SUCCEEDED(OfferAllocator(pin, candidate.Get(), &wanted))) {
            *allocator = candidate.Detach();
            return S_OK;
        }
    }
    candidate.Reset();
    HRESULT hr = InitAllocator(&candidate);
    if (FAILED(hr)) {
        return hr;
    }
    hr = OfferAllocator(pin, candidate.Get(), &request);
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CTransInPlaceOutputPin::ReviseAllocator() {
    if (!m_pInputPin) {
        return S_OK;
    }
    ComPtr<IMemAllocator> chosen;
    RETURN_IF_FAILED(DecideAllocator(m_pInputPin.Get(), &chosen));
    SetAllocator(chosen.Get());
    return S_OK;
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* allocator) {
    m_pAllocator = allocator;
}
