/*
 * Replaces the module's trace flags with a registry value, read at most once. The one-time
 * initialisation passes the key path to the callback and makes concurrent callers wait until the
 * read is done.
 */
#include "diag/TraceSettings.h"

#include <windows.h>

#include "diag/Trace.h"
#include "platform/UniqueHandle.h"

namespace {

constexpr char kTraceFlagsValue[] = "TraceFlags";

INIT_ONCE g_traceSettingsOnce = INIT_ONCE_STATIC_INIT;

void ReadTraceSettings(const char* settingsKeyPath) {
    CUniqueHkey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKeyPath, 0, KEY_QUERY_VALUE, key.Receive()) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD type = 0;
    DWORD flags = 0;
    DWORD size = sizeof(flags);
    const LONG status = RegQueryValueExA(key.Get(), kTraceFlagsValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&flags), &size);
    key.Reset();
    // A value of another type or size leaves the flags alone; a DWORD of 8 sets just the master
    // switch.
    if (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(flags)) {
        TraceFlags = flags;
    }
}

BOOL CALLBACK ReadTraceSettingsOnce(PINIT_ONCE /*once*/, PVOID settingsKeyPath,
                                    PVOID* /*context*/) {
    ReadTraceSettings(static_cast<const char*>(settingsKeyPath));
    // TRUE even when nothing was read, since FALSE would make the next call try again.
    return TRUE;
}

} // namespace

void LoadTraceSettingsOnce(const char* settingsKeyPath) {
    InitOnceExecuteOnce(&g_traceSettingsOnce, ReadTraceSettingsOnce,
                        const_cast<char*>(settingsKeyPath), nullptr);
}
