#pragma once
#include <windows.h>
#include "baseclasses/FilterSetup.h"
#include "baseclasses/Unknown.h"

// Creates one COM object of a class; stores a failure through phr where it has one.
typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* outer, HRESULT* phr);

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
