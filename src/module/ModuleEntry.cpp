// A DLL's entry, its four COM exports and the settings dialog entry, all undecorated through
// module/ModuleExports.def. Built into each DLL of the project (not into the module layer's
// library), over the description that DLL serves.
#include <windows.h>
#include <olectl.h>

#include "baseclasses/ModuleInstance.h"
#include "diag/TraceChannel.h"
#include "module/ConfigurationFrame.h"
#include "module/ModuleEntry.h"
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
    return GetModuleClassObject(ServedModule(), rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return CanUnloadModuleNow();
}

STDAPI DllRegisterServer() {
    return RegisterModuleServer(ServedModule());
}

STDAPI DllUnregisterServer() {
    return UnregisterModuleServer(ServedModule());
}

// rundll32 <module>.dll,OpenConfiguration: the filter's settings dialog on its own.
extern "C" void CALLBACK OpenConfiguration(HWND owner, HINSTANCE /*instance*/,
                                           LPSTR /*commandLine*/, int /*show*/) {
    ShowConfigurationFrame(ServedModule(), owner);
}
