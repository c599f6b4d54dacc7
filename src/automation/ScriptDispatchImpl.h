#pragma once
#include <windows.h>
#include <oleauto.h>

#include "automation/FilterDispatchImpl.h"
#include "platform/ResultMacros.h"

// The IDispatch that a script gets from CreateObject: the members of the object's main
// interface, and after them the members of a second interface of the same object (the
// common automation part), so a script reaches both by name. The second interface's ids
// are moved up by kSecondaryDispIdBase, clear of the main interface's own; early-bound
// clients and the second interface's own IDispatch see no change.
template <class Interface, const IID* InterfaceId>
class CScriptDispatchImpl : public CFilterDispatchImpl<Interface, InterfaceId> {
    using Base = CFilterDispatchImpl<Interface, InterfaceId>;

public:
    static constexpr DISPID kSecondaryDispIdBase = 0x10000;

    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                               DISPID* dispIds) override {
        RETURN_HR_IF_NULL(E_POINTER, names);
        RETURN_HR_IF_NULL(E_POINTER, dispIds);
        if (count == 0) {
            return S_OK;
        }
        // The member name decides which interface answers; later names are its parameters.
        DISPID member = DISPID_UNKNOWN;
        const HRESULT own = Base::GetIDsOfNames(riid, names, 1, locale, &member);
        if (own != DISP_E_UNKNOWNNAME) {
            return SUCCEEDED(own) ? Base::GetIDsOfNames(riid, names, count, locale, dispIds) : own;
        }
        IDispatch* secondary = SecondaryDispatch();
        RETURN_HR_IF_NULL(own, secondary);
        const HRESULT hr = secondary->GetIDsOfNames(riid, names, count, locale, dispIds);
        if (SUCCEEDED(hr) && dispIds[0] >= 0 && dispIds[0] < kSecondaryDispIdBase) {
            dispIds[0] += kSecondaryDispIdBase;
        }
        return hr;
    }

    STDMETHODIMP Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (dispId >= kSecondaryDispIdBase && dispId < 2 * kSecondaryDispIdBase) {
            IDispatch* secondary = SecondaryDispatch();
            RETURN_HR_IF_NULL(DISP_E_MEMBERNOTFOUND, secondary);
            return secondary->Invoke(dispId - kSecondaryDispIdBase, riid, locale, flags, params,
                                     result, exception, argError);
        }
        return Base::Invoke(dispId, riid, locale, flags, params, result, exception, argError);
    }

protected:
    CScriptDispatchImpl() = default;
    ~CScriptDispatchImpl() = default;

    // The second interface's dispatch, on the same object; no reference is added.
    virtual IDispatch* SecondaryDispatch() = 0;
};
