/*
 * Stores the module handle and loads the trace settings once, when the process attaches the DLL.
 */
#include <windows.h>
#include "baseclasses/ModuleInstance.h"
#include "diag/TraceSettings.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
        LoadTraceSettings();
    }
    return TRUE;
}
