/*
 * Answers IDispatch calls by handing them to an ITypeInfo of the interface, which maps names to
 * ids and turns an Invoke into a vtable call on the object. GetIDsOfNames and Invoke both obtain
 * it through GetTypeInfo, which loads it when the cache is empty and otherwise reads the cached
 * pointer. Threads share that cache through interlocked operations, without a lock.
 */
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include "baseclasses/ModuleInstance.h"
#include "platform/ResultMacros.h"

// Gives one automation interface its IDispatch through the module's own type
// library, loaded from the module's file on first use and kept until the object goes.
template <class Interface, const IID* InterfaceId> class CFilterDispatchImpl : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        RETURN_HR_IF_NULL(E_POINTER, count);
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** typeInfo) override {
        RETURN_HR_IF_NULL(E_POINTER, typeInfo);
        *typeInfo = nullptr;
        if (index != 0) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        ITypeInfo* cached = CachedTypeInfo();
        if (cached == nullptr) {
            RETURN_IF_FAILED(LoadTypeInfo());
            // Read again rather than taken from LoadTypeInfo, because another thread may have
            // stored its own pointer first.
            cached = CachedTypeInfo();
        }
        // The caller gets a reference of its own to release; the cache keeps the one it holds.
        cached->AddRef();
        *typeInfo = cached;
        return S_OK;
    }

    STDMETHODIMP GetIDsOfNames(REFIID /*riid*/, LPOLESTR* names, UINT count, LCID locale,
                               DISPID* dispIds) override {
        Microsoft::WRL::ComPtr<ITypeInfo> typeInfo;
        RETURN_IF_FAILED(GetTypeInfo(0, locale, &typeInfo));
        return typeInfo->GetIDsOfNames(names, count, dispIds);
    }

    STDMETHODIMP Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (riid != IID_NULL) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        Microsoft::WRL::ComPtr<ITypeInfo> typeInfo;
        RETURN_IF_FAILED(GetTypeInfo(0, locale, &typeInfo));
        return typeInfo->Invoke(static_cast<Interface*>(this), dispId, flags, params, result,
                                exception, argError);
    }

protected:
    CFilterDispatchImpl() = default;
    ~CFilterDispatchImpl() = default;

private:
    // The cached reference is published once, so it is read with a barrier.
    ITypeInfo* CachedTypeInfo() {
        // Exchanging null for null changes nothing and returns the current pointer.
        return static_cast<ITypeInfo*>(InterlockedCompareExchangePointer(
            reinterpret_cast<void* volatile*>(m_typeInfo.GetAddressOf()), nullptr, nullptr));
    }

    HRESULT LoadTypeInfo() {
        wchar_t modulePath[MAX_PATH];
        const DWORD length = GetModuleFileNameW(GetModuleInstance(), modulePath, MAX_PATH);
        // GetModuleFileNameW returns 0 on failure and the buffer size on truncation. With MAX_PATH
        // at 260, a result of 260 means a cut path, and 259 characters is the longest path
        // accepted.
        if (length == 0 || length >= MAX_PATH) {
            return HRESULT_FROM_WIN32(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
        }
        Microsoft::WRL::ComPtr<ITypeLib> library;
        RETURN_IF_FAILED(LoadTypeLib(modulePath, &library));
        Microsoft::WRL::ComPtr<ITypeInfo> typeInfo;
        RETURN_IF_FAILED(library->GetTypeInfoOfGuid(*InterfaceId, &typeInfo));
        // Two first calls at once: keep exactly one cached reference.
        if (InterlockedCompareExchangePointer(
                reinterpret_cast<void* volatile*>(m_typeInfo.GetAddressOf()), typeInfo.Get(),
                nullptr) == nullptr) {
            // The cache now owns this reference, so the ComPtr must let go of it. A thread that
            // lost the race skips this, and its extra reference is released on return.
            typeInfo.Detach();
        }
        return S_OK;
    }

    Microsoft::WRL::ComPtr<ITypeInfo> m_typeInfo;
};
