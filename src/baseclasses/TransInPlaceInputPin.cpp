/*
 * Answers the upstream pin largely on behalf of whatever is connected to the output: type offers,
 * type checks and allocator requests are all referred there. Upstream may first ask GetAllocator
 * and GetAllocatorRequirements, then reports its choice through NotifyAllocator, which has the
 * output pin decide again. CanShareAllocator holds this side's condition for one allocator serving
 * both connections.
 */
#include "baseclasses/TransInPlaceInputPin.h"

#include <vfwmsgs.h>
#include <wrl/client.h>

#include "baseclasses/TransInPlaceFilter.h"
#include "baseclasses/TransInPlaceOutputPin.h"
#include "platform/ResultMacros.h"

CTransInPlaceInputPin::CTransInPlaceInputPin(const char* objectName, CTransInPlaceFilter* filter,
                                             HRESULT* phr, LPCWSTR pinName)
    : CTransformInputPin(objectName, filter, phr, pinName), m_pTIPFilter(filter) {}

STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    RETURN_HR_IF_NULL(E_POINTER, types);
    *types = nullptr;
    Microsoft::WRL::ComPtr<IPin> downstream;
    if (m_pTIPFilter->OutputPin()->ConnectedTo(&downstream) != S_OK) {
        return VFW_E_NOT_CONNECTED;
    }
    return downstream->EnumMediaTypes(types);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* type) {
    const HRESULT hr = m_pTIPFilter->CheckInputType(type);
    if (hr != S_OK) {
        return hr;
    }
    // GetConnected lends its pointer, so nothing is released here. Any answer but S_OK counts as a
    // refusal, S_FALSE included.
    IPin* downstream = m_pTIPFilter->OutputPin()->GetConnected();
    if (downstream != nullptr && downstream->QueryAccept(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output->IsConnected()) {
        // PeekAllocator only lends the pointer, so the caller's reference is added here;
        // downstream's GetAllocator below returns one that already belongs to the caller.
        if (IMemAllocator* current = output->PeekAllocator()) {
            *allocator = current;
            current->AddRef();
            return S_OK;
        }
        IMemInputPin* downstream = output->ConnectedIMemInputPin();
        if (downstream != nullptr && SUCCEEDED(downstream->GetAllocator(allocator)) &&
            *allocator != nullptr) {
            return S_OK;
        }
        *allocator = nullptr;
    }
    // Upstream then uses an allocator of its own, as it would connected to the filter
    // downstream of this one.
    return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    CAutoLock lock(m_pLock);
    // Kept first: the output side reads its properties when it needs buffers of its own.
    RETURN_IF_FAILED(CTransformInputPin::NotifyAllocator(allocator, readOnly));
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (!output->IsConnected()) {
        return S_OK;
    }
    // Upstream gets the output side's result as its answer, so it learns when no allocator could
    // be settled there.
    return output->ReviseAllocator();
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    CAutoLock lock(m_pLock);
    IMemInputPin* downstream = m_pTIPFilter->OutputPin()->ConnectedIMemInputPin();
    if (!m_pTIPFilter->OutputPin()->IsConnected() || downstream == nullptr) {
        // To upstream, E_NOTIMPL means that there are no requirements to respect.
        return E_NOTIMPL;
    }
    return downstream->GetAllocatorRequirements(properties);
}

// Of the four combinations only read-only samples with a modifying filter refuse; read-only
// samples with modifiesData false can still be shared.
bool CTransInPlaceInputPin::CanShareAllocator() const {
    return !(m_bReadOnly && m_pTIPFilter->ModifiesData());
}
