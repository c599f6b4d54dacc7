/*
 * Serves class objects, unload queries and registration from a module description. The class table
 * decides the result of registering and unregistering; the category listing, ProgIDs and type
 * library follow it, and their results are dropped.
 */
#include "module/ModuleServer.h"

#include "baseclasses/ClassFactory.h"
#include "baseclasses/ModuleInstance.h"
#include "baseclasses/RegistryTree.h"
#include "baseclasses/ServerRegistration.h"
#include "baseclasses/Unknown.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"
#include "diag/TraceSettings.h"
#include "module/FilterCategory.h"
#include "module/ProgIdRegistration.h"
#include "module/TypeLibraryRegistration.h"
#include "platform/ComInitScope.h"
#include "platform/TextConversion.h"

// The entries below are the module's first use, where the trace switch is read.
HRESULT GetModuleClassObject(const CModuleDescription& module, REFCLSID clsid, REFIID riid,
                             void** ppv) {
    LoadTraceSettingsOnce(module.settingsKeyPath);
    return GetClassObjectFromTemplates(module.templates, module.templateCount, clsid, riid, ppv);
}

HRESULT CanUnloadModuleNow() {
    // One outstanding lock or one living object is enough for S_FALSE. The trace channel is closed
    // only on the way to S_OK, so a refused unload leaves it as it was.
    if (GetModuleLockCount() != 0 || GetModuleObjectCount() != 0) {
        return S_FALSE;
    }
    CloseModuleTraceChannel();
    return S_OK;
}

HRESULT RegisterModuleServer(const CModuleDescription& module) {
    LoadTraceSettingsOnce(module.settingsKeyPath);
    TracePrint("\nDllRegisterServer\n");
    CComInitScope com;
    const HRESULT hr =
        RegisterTemplateTable(module.templates, module.templateCount, GetModuleInstance(), true);
    if (SUCCEEDED(hr)) {
        // The category listing, the script names and the type library are extras: their
        // failures do not change the answer.
        if (const CFactoryTemplate* filter = module.FilterTemplate()) {
            if (module.category != nullptr) {
                RegisterInFilterCategory(*module.category, *filter);
            }
            RegisterFilterProgIds(module, *filter->m_ClsID, filter->m_Name);
        }
    }
    // Runs even when the class table failed, and leaves hr as the table set it.
    RegisterModuleTypeLibrary();
    return hr;
}

HRESULT UnregisterModuleServer(const CModuleDescription& module) {
    LoadTraceSettingsOnce(module.settingsKeyPath);
    CComInitScope com;
    const HRESULT hr =
        RegisterTemplateTable(module.templates, module.templateCount, GetModuleInstance(), false);
    // When the table removal fails, the category listing and the saved settings stay. The ProgIDs
    // and the type library below are removed in either case.
    if (SUCCEEDED(hr)) {
        const CFactoryTemplate* filter = module.FilterTemplate();
        if (filter != nullptr && module.category != nullptr) {
            UnregisterFromFilterCategory(*module.category, *filter->m_ClsID);
        }
        // The trace switch is read from this key, so the key goes only after the settings were
        // loaded above.
        DeleteRegistryTree(HKEY_CURRENT_USER, module.settingsKeyPath);
    }
    UnregisterFilterProgIds(module);
    UnregisterModuleTypeLibrary(module);
    return hr;
}
