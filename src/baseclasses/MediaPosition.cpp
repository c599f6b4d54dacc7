/*
 * Answers the IDispatch calls of a media position object from the registered type library, so
 * derived classes need no dispatch code of their own. GetTypeInfo, GetIDsOfNames and Invoke each
 * go through LoadTypeInfo, which caches one ITypeInfo under a lock. Invoke then lets that type
 * information call the matching IMediaPosition method on this object.
 */
#include "baseclasses/MediaPosition.h"

#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

CMediaPosition::CMediaPosition(const char* name, IUnknown* outer) : CUnknown(name, outer) {}

STDMETHODIMP CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    // IMediaPosition derives from IDispatch, so one pointer serves both.
    if (riid == IID_IMediaPosition || riid == IID_IDispatch) {
        return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMediaPosition::LoadTypeInfo(ComPtr<ITypeInfo>& typeInfo) {
    // Held through the load, so concurrent first callers load once. A failed library load leaves
    // m_typeInfo null, and the next call tries again.
    CAutoLock lock(&m_typeInfoLock);
    if (!m_typeInfo) {
        // The library is registered by the platform's DirectShow runtime; language neutral.
        ComPtr<ITypeLib> library;
        RETURN_IF_FAILED(LoadRegTypeLib(LIBID_QuartzTypeLib, 1, 0, LOCALE_NEUTRAL, &library));
        RETURN_IF_FAILED(library->GetTypeInfoOfGuid(IID_IMediaPosition, &m_typeInfo));
    }
    typeInfo = m_typeInfo;
    return S_OK;
}

STDMETHODIMP CMediaPosition::GetTypeInfoCount(UINT* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CMediaPosition::GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** typeInfo) {
    RETURN_HR_IF_NULL(E_POINTER, typeInfo);
    *typeInfo = nullptr;
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    // Detach below passes this reference on to the caller, who releases it.
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(LoadTypeInfo(info));
    *typeInfo = info.Detach();
    return S_OK;
}

STDMETHODIMP CMediaPosition::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                           DISPID* dispIds) {
    if (riid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(LoadTypeInfo(info));
    return info->GetIDsOfNames(names, count, dispIds);
}

STDMETHODIMP CMediaPosition::Invoke(DISPID dispId, REFIID riid, LCID /*lcid*/, WORD flags,
                                    DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                    UINT* argError) {
    if (riid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(LoadTypeInfo(info));
    // The type information calls through the vtable of the pointer it gets, so this must be the
    // IMediaPosition base.
    return info->Invoke(static_cast<IMediaPosition*>(this), dispId, flags, params, result,
                        exception, argError);
}
