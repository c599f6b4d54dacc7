#pragma once
#include <windows.h>
#include <control.h>
#include <wrl/client.h>
#include "baseclasses/Unknown.h"
#include "platform/CritSec.h"

// IMediaPosition with its IDispatch from the platform's DirectShow control type library.
// Derived classes supply the IMediaPosition operations.
class CMediaPosition : public IMediaPosition, public CUnknown {
public:
    CMediaPosition(const char* name, IUnknown* outer);

    DECLARE_IUNKNOWN
    // IMediaPosition, IDispatch, IUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* dispIds) override;
    STDMETHODIMP Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

private:
    // The type information of IMediaPosition, loaded on first use and kept.
    HRESULT LoadTypeInfo(Microsoft::WRL::ComPtr<ITypeInfo>& typeInfo);

    CCritSec m_typeInfoLock{"MediaPosition.cpp: CMediaPosition.m_typeInfoLock"};
    Microsoft::WRL::ComPtr<ITypeInfo> m_typeInfo;
};
