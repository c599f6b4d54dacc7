/*
 * Answers the module's four DLL exports from one template table. Class lookup hands the request to
 * the shared table code, and registration and unregistration run the same table call with opposite
 * flags. The table's result is the answer in both directions: the steps that need the filter's own
 * template run after it has succeeded, while the type library is handled whatever it was.
 */
#include "module/ModuleServer.h"

#include "module/FactoryTable.h"
#include "module/ProgIdRegistration.h"
#include "module/TypeLibraryRegistration.h"
#include "module/VideoProcessorCategory.h"
#include "baseclasses/ClassFactory.h"
#include "platform/ComInitScope.h"
#include "baseclasses/ModuleInstance.h"
#include "baseclasses/RegistryTree.h"
#include "baseclasses/ServerRegistration.h"
#include "baseclasses/Unknown.h"
#include "common/FilterName.h"
#include "common/SettingsKey.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"
#include "diag/TraceSettings.h"

// The entries below are the module's first use, where the trace switch is read.
HRESULT GetModuleClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    LoadTraceSettingsOnce();
    return GetClassObjectFromTemplates(g_Templates, g_cTemplates, clsid, riid, ppv);
}

// Both counts must be zero, since a lock or a living object still needs the module's code. The
// trace channel is closed before S_OK because the host may unload the module right after that
// answer.
HRESULT CanUnloadModuleNow() {
    if (GetModuleLockCount() != 0 || GetModuleObjectCount() != 0) {
        return S_FALSE;
    }
    CloseModuleTraceChannel();
    return S_OK;
}

HRESULT RegisterModuleServer() {
    LoadTraceSettingsOnce();
    TracePrint("\nDllRegisterServer\n");
    CComInitScope com;
    const HRESULT hr = RegisterTemplateTable(g_Templates, g_cTemplates, GetModuleInstance(), true);
    if (SUCCEEDED(hr)) {
        // The category listing, the script names and the type library are extras: their
        // failures do not change the answer.
        if (const CFactoryTemplate* filter = FindFilterTemplate()) {
            RegisterInVideoProcessorCategory(*filter);
            RegisterFilterProgIds(*filter->m_ClsID, kFilterName);
        }
    }
    RegisterModuleTypeLibrary();
    return hr;
}

HRESULT UnregisterModuleServer() {
    LoadTraceSettingsOnce();
    CComInitScope com;
    const HRESULT hr = RegisterTemplateTable(g_Templates, g_cTemplates, GetModuleInstance(), false);
    if (SUCCEEDED(hr)) {
        if (const CFactoryTemplate* filter = FindFilterTemplate()) {
            UnregisterFromVideoProcessorCategory(*filter->m_ClsID);
        }
        // The user's settings go once the class entries are gone; a failed unregistration leaves
        // them in place.
        DeleteRegistryTree(HKEY_CURRENT_USER, kSettingsKeyPath);
    }
    UnregisterFilterProgIds();
    UnregisterModuleTypeLibrary();
    return hr;
}
