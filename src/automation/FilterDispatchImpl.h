#pragma once
#include <windows.h>
#include <oleauto.h>

#include "baseclasses/ModuleInstance.h"

// Gives one automation interface its IDispatch through the module's own type
// library, loaded from the module's file on first use. The owner calls
// ReleaseTypeInfo from its destructor.
template <class Interface, const IID* InterfaceId> class CFilterDispatchImpl : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** typeInfo) override {
        if (typeInfo == nullptr) {
            return E_POINTER;
        }
        *typeInfo = nullptr;
        if (index != 0) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (m_typeInfo == nullptr) {
            const HRESULT hr = LoadTypeInfo();
            if (FAILED(hr)) {
                return hr;
            }
        }
        m_typeInfo->AddRef();
        *typeInfo = m_typeInfo;
        return S_OK;
    }

    STDMETHODIMP GetIDsOfNames(REFIID /*riid*/, LPOLESTR* names, UINT count, LCID locale,
                               DISPID* dispIds) override {
        ITypeInfo* typeInfo = nullptr;
        HRESULT hr = GetTypeInfo(0, locale, &typeInfo);
        if (FAILED(hr)) {
            return hr;
        }
        hr = typeInfo->GetIDsOfNames(names, count, dispIds);
        typeInfo->Release();
        return hr;
    }

    STDMETHODIMP Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (riid != IID_NULL) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        ITypeInfo* typeInfo = nullptr;
        HRESULT hr = GetTypeInfo(0, locale, &typeInfo);
        if (FAILED(hr)) {
            return hr;
        }
        hr = typeInfo->Invoke(static_cast<Interface*>(this), dispId, flags, params, result,
                              exception, argError);
        typeInfo->Release();
        return hr;
    }

protected:
    CFilterDispatchImpl() = default;
    ~CFilterDispatchImpl() = default;

    void ReleaseTypeInfo() {
        ITypeInfo* typeInfo = static_cast<ITypeInfo*>(
            InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&m_typeInfo), nullptr));
        if (typeInfo != nullptr) {
            typeInfo->Release();
        }
    }

private:
    HRESULT LoadTypeInfo() {
        char modulePath[MAX_PATH];
        const DWORD length = GetModuleFileNameA(GetModuleInstance(), modulePath, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            return HRESULT_FROM_WIN32(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
        }
        wchar_t widePath[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, modulePath, -1, widePath, MAX_PATH) == 0) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        ITypeLib* library = nullptr;
        HRESULT hr = LoadTypeLib(widePath, &library);
        if (FAILED(hr)) {
            return hr;
        }
        ITypeInfo* typeInfo = nullptr;
        hr = library->GetTypeInfoOfGuid(*InterfaceId, &typeInfo);
        library->Release();
        if (FAILED(hr)) {
            return hr;
        }
        // Two first calls at once: keep exactly one cached reference.
        if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_typeInfo),
                                              typeInfo, nullptr) != nullptr) {
            typeInfo->Release();
        }
        return S_OK;
    }

    ITypeInfo* volatile m_typeInfo = nullptr;
};
