// QMVDynRateCtrl.dll's entry, its four COM exports and the settings dialog entry, all
// undecorated through QMVDynRateCtrl.def.
#include <windows.h>
#include <olectl.h>

#include "baseclasses/ModuleInstance.h"
#include "diag/TraceChannel.h"
#include "dynratemodule/DynRateModule.h"
#include "module/ConfigurationFrame.h"
#include "module/ModuleServer.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ShutdownModuleTrace();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return GetModuleClassObject(kDynRateModule, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return CanUnloadModuleNow();
}

STDAPI DllRegisterServer() {
    return RegisterModuleServer(kDynRateModule);
}

STDAPI DllUnregisterServer() {
    return UnregisterModuleServer(kDynRateModule);
}

// rundll32 QMVDynRateCtrl.dll,OpenConfiguration: the filter's settings dialog on its own.
extern "C" void CALLBACK OpenConfiguration(HWND owner, HINSTANCE /*instance*/,
                                           LPSTR /*commandLine*/, int /*show*/) {
    ShowConfigurationFrame(kDynRateModule, owner);
}
