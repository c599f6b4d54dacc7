/*
 * Turns a class id into a COM object in two steps. GetClassObjectFromTemplates searches the table
 * for the id and wraps the matching entry in a CClassFactory, whose CreateInstance then calls the
 * entry's creation function. Live factories count as module objects, while LockServer keeps a
 * separate count that GetModuleLockCount reads.
 */
#include "baseclasses/ClassFactory.h"

#include <new>

#include "platform/ResultMacros.h"

namespace {
volatile LONG g_lockCount = 0;
}

LONG GetModuleLockCount() {
    // Exchanging 0 for 0 leaves the value as it is; the call serves as an atomic read.
    return InterlockedCompareExchange(&g_lockCount, 0, 0);
}

CClassFactory::CClassFactory(const CFactoryTemplate* factoryTemplate)
    : m_template(factoryTemplate) {
    IncrementModuleObjectCount();
}

CClassFactory::~CClassFactory() {
    DecrementModuleObjectCount();
}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        return GetInterface(static_cast<IClassFactory*>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

STDMETHODIMP_(ULONG) CClassFactory::Release() {
    const LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    *ppv = nullptr;
    if (outer != nullptr && riid != IID_IUnknown) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    CUnknown* object = m_template->CreateInstance(outer, &hr);
    if (object == nullptr) {
        // A null object without a stored failure is reported as out of memory.
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // An object can exist although its constructor reported a failure through hr. No reference
        // has been taken yet, so it is deleted directly.
        delete object;
        return hr;
    }
    // Hold a reference across the query so a failed query destroys the object.
    object->NonDelegatingAddRef();
    // The non-delegating calls reach the object's own IUnknown; under aggregation the delegating
    // ones would go to the outer object.
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&g_lockCount);
    } else {
        InterlockedDecrement(&g_lockCount);
    }
    return S_OK;
}

HRESULT GetClassObjectFromTemplates(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                                    REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    *ppv = nullptr;
    if (riid != IID_IClassFactory && riid != IID_IUnknown) {
        return E_NOINTERFACE;
    }
    for (int i = 0; i < count; ++i) {
        if (!templates[i].IsClassID(clsid)) {
            continue;
        }
        auto* factory = new (std::nothrow) CClassFactory(&templates[i]);
        if (factory == nullptr) {
            return E_OUTOFMEMORY;
        }
        // The factory starts with a count of 0, and this gives the caller its first reference.
        return GetInterface(static_cast<IClassFactory*>(factory), ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
