// The module's entry and its four exports (undecorated through QMVDynRateCtrl.def).
#include <windows.h>
#include <olectl.h>

#include "module/ModuleServer.h"
#include "baseclasses/ModuleInstance.h"
#include "diag/TraceChannel.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Stored at attach, since registration later reads it through GetModuleInstance.
        SetModuleInstance(instance);
        // Nothing here handles thread attach or detach, so those notifications are turned off.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ShutdownModuleTrace();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return GetModuleClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    // S_FALSE keeps the DLL loaded; S_OK permits COM to unload it.
    return CanUnloadModuleNow();
}

STDAPI DllRegisterServer() {
    return RegisterModuleServer();
}

STDAPI DllUnregisterServer() {
    return UnregisterModuleServer();
}
