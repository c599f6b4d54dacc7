// A module with its own copy of the trace facility, entered like the filter's DLL: the
// switch is read at the first call of an export and the channel is shut at unload.
#include <windows.h>

#include "baseclasses/ModuleInstance.h"
#include "common/SettingsKey.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"
#include "diag/TraceSettings.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ShutdownModuleTrace();
    }
    return TRUE;
}

extern "C" __declspec(dllexport) void TraceModuleSetFlags(DWORD flags) {
    LoadTraceSettingsOnce(kSettingsKeyPath);
    TraceFlags = flags;
}

extern "C" __declspec(dllexport) DWORD TraceModuleGetFlags() {
    LoadTraceSettingsOnce(kSettingsKeyPath);
    return TraceFlags;
}

extern "C" __declspec(dllexport) void TraceModulePrint(const char* text) {
    LoadTraceSettingsOnce(kSettingsKeyPath);
    TracePrint("%s", text);
}

// The writer this module holds, acquiring it when needed.
extern "C" __declspec(dllexport) void* TraceModuleWriter() {
    return AcquireTraceWriter(GetModuleTraceChannel(), kTraceFilePath, kTraceBlockNumber);
}

// What DllCanUnloadNow does when the module may unload.
extern "C" __declspec(dllexport) void TraceModuleClose() {
    CloseModuleTraceChannel();
}
