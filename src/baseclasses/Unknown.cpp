/*
 * Gives COM objects their reference count and identity, and counts how many objects exist in the
 * module. The module count follows construction and destruction, not references, so an object
 * counts even before its first AddRef.
 */
#include "baseclasses/Unknown.h"

#include "platform/ResultMacros.h"

namespace {
volatile LONG g_objectCount = 0;
}

LONG GetModuleObjectCount() {
    // Replaces 0 with 0, which reads the value atomically and never changes it.
    return InterlockedCompareExchange(&g_objectCount, 0, 0);
}

void IncrementModuleObjectCount() {
    InterlockedIncrement(&g_objectCount);
}

void DecrementModuleObjectCount() {
    InterlockedDecrement(&g_objectCount);
}

CUnknown::CUnknown(const char* objectName, IUnknown* outer)
    : m_owner(outer != nullptr ? outer : &m_identity), m_objectName(objectName) {
    IncrementModuleObjectCount();
}

CUnknown::~CUnknown() {
    DecrementModuleObjectCount();
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IUnknown) {
        return GetInterface(&m_identity, ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    const LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0) {
        // Guard against re-entry while the destructor releases aggregated objects.
        m_refCount = 1;
        // With the count at 1, an AddRef and Release pair during destruction goes to 2 and back to
        // 1, so it never reaches 0 and starts a second delete.
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    *ppv = unknown;
    unknown->AddRef();
    return S_OK;
}
