#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <new>

// Creates one of the program's own filters (constructed with an HRESULT pointer) and hands
// out its IBaseFilter, which then owns it; `object` gets the class pointer for its settings.
template <typename Filter>
HRESULT CreateOwnFilter(Filter** object, Microsoft::WRL::ComPtr<IBaseFilter>* filter) {
    HRESULT hr = S_OK;
    Filter* created = new (std::nothrow) Filter(&hr);
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    hr = created->NonDelegatingQueryInterface(
        IID_IBaseFilter, reinterpret_cast<void**>(filter->ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    *object = created;
    return S_OK;
}
