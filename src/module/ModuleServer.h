#pragma once
#include <windows.h>

#include "module/ModuleDescription.h"

// What a module's four exports do (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer), over the module's description.
HRESULT GetModuleClassObject(const CModuleDescription& module, REFCLSID clsid, REFIID riid,
                             void** ppv);
HRESULT CanUnloadModuleNow();
HRESULT RegisterModuleServer(const CModuleDescription& module);
HRESULT UnregisterModuleServer(const CModuleDescription& module);
