#pragma once
#include <windows.h>

// What the module's four exports do (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer), over the module's template table.
HRESULT GetModuleClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CanUnloadModuleNow();
HRESULT RegisterModuleServer();
HRESULT UnregisterModuleServer();
