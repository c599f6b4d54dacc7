#pragma once
#include <windows.h>

#include <new>

#include "baseclasses/FilterSetup.h"
#include "baseclasses/Unknown.h"
#include "platform/ComBoundary.h"

// Creates one COM object of a class; stores a failure through phr where it has one.
typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* outer, HRESULT* phr);

// The body of every creation function: `make` runs a new (std::nothrow) expression at the COM
// boundary, so a constructor that runs out of memory leaves no object behind; a failure goes
// to phr, where there is one, and the answer is null. A lambda written inside a class's own
// static CreateInstance may reach its private constructor.
template <class TMake> CUnknown* NewComObject(HRESULT* phr, TMake&& make) {
    CUnknown* object = nullptr;
    const HRESULT hr = CallAtComBoundary([&] {
        object = make();
        return object != nullptr ? S_OK : E_OUTOFMEMORY;
    });
    if (FAILED(hr) && phr != nullptr) {
        *phr = hr;
    }
    return object;
}

// The LPFNNewCOMObject of a class T constructed from (outer, phr). A class with a private
// constructor befriends CreateInstance<T>.
template <class T> CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) {
    return NewComObject(phr, [&] { return new (std::nothrow) T(outer, phr); });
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
