/*
 * Answers media type questions by asking upstream, and chooses the allocator for the output
 * connection. DecideAllocator tries the input's allocator, then downstream's, then a new one, and
 * ReviseAllocator repeats that choice on a live connection when the input's allocator changes. The
 * filter tells the copying case from the sharing one by comparing the two pins' allocator
 * pointers, so the choice made here also decides whether samples are copied.
 */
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
    RETURN_HR_IF_NULL(E_POINTER, types);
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
    // In the copying case a running stream is held to the current type, and upstream is not asked
    // at all.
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
    RETURN_HR_IF_NULL(E_POINTER, pin);
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    IMemAllocator* inputAllocator = input->PeekAllocator();
    // The order matters: downstream is told about the input's allocator only after sharing is
    // known to be allowed. It also learns whether the samples are read-only, and its refusal leads
    // to the attempts below.
    if (inputAllocator != nullptr && input->CanShareAllocator() &&
        SUCCEEDED(pin->NotifyAllocator(inputAllocator, input->IsReadOnly()))) {
        *allocator = inputAllocator;
        inputAllocator->AddRef();
        return S_OK;
    }

    // An allocator of the output's own; the input's would be shared after all.
    ALLOCATOR_PROPERTIES request = RequestedProperties(pin);
    ComPtr<IMemAllocator> candidate;
    // Downstream may offer the very allocator the input uses, since the input pin passes
    // downstream's allocator on to upstream. Taking it would make both pointers equal and skip the
    // copy.
    if (SUCCEEDED(pin->GetAllocator(&candidate)) && candidate &&
        candidate.Get() != inputAllocator) {
        // A copy is offered, so that the second attempt starts from the unaltered request whatever
        // this one does to it.
        ALLOCATOR_PROPERTIES wanted = request;
        if (SUCCEEDED(OfferAllocator(pin, candidate.Get(), &wanted))) {
            *allocator = candidate.Detach();
            return S_OK;
        }
    }
    candidate.Reset();
    // The last resort: a failure from here on is returned, with *allocator still null.
    RETURN_IF_FAILED(InitAllocator(&candidate));
    RETURN_IF_FAILED(OfferAllocator(pin, candidate.Get(), &request));
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CTransInPlaceOutputPin::ReviseAllocator() {
    if (!m_pInputPin) {
        return S_OK;
    }
    ComPtr<IMemAllocator> chosen;
    RETURN_IF_FAILED(DecideAllocator(m_pInputPin.Get(), &chosen));
    // A failed decision returns earlier, so the previous allocator then stays in place.
    SetAllocator(chosen.Get());
    return S_OK;
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* allocator) {
    m_pAllocator = allocator;
}
