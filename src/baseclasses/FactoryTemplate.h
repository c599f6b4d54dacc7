#pragma once
#include <windows.h>

#include <new>

#include "baseclasses/FilterSetup.h"
#include "baseclasses/Unknown.h"
#include "platform/ComBoundary.h"

// Creates one COM object of a class; stores a failure through phr where it has one.
typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* outer, HRESULT* phr);

// The LPFNNewCOMObject of a class T constructed from (outer, phr). A constructor that runs
// out of memory leaves no object behind: the failure goes to phr and the answer is null. A
// class with a private constructor befriends CreateInstance<T>.
template <class T> CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) {
    T* object = nullptr;
    const HRESULT hr = CallAtComBoundary([&] {
        object = new (std::nothrow) T(outer, phr);
        return object != nullptr ? S_OK : E_OUTOFMEMORY;
    });
    if (FAILED(hr) && phr != nullptr) {
        *phr = hr;
    }
    return object;
}

// Called for each template when the module is loaded (TRUE) and unloaded (FALSE).
typedef void (*LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

// One creatable class of the module: the entries of the module's template table.
struct CFactoryTemplate {
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    bool IsClassID(REFCLSID clsid) const { return m_ClsID != nullptr && *m_ClsID == clsid; }
    CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};
