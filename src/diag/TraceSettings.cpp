/*
 * Copies the flags word from the registry under a one-time initialisation, so callers can ask at
 * each entry for the price of one read.
 */
#include "diag/TraceSettings.h"

#include <windows.h>

#include "common/SettingsKey.h"
#include "diag/Trace.h"
#include "platform/UniqueHandle.h"

namespace {

constexpr char kTraceFlagsValue[] = "TraceFlags";

INIT_ONCE g_traceSettingsOnce = INIT_ONCE_STATIC_INIT;

void ReadTraceSettings() {
    CUniqueHkey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_QUERY_VALUE, key.Receive()) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD type = 0;
    DWORD flags = 0;
    DWORD size = sizeof(flags);
    const LONG status = RegQueryValueExA(key.Get(), kTraceFlagsValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&flags), &size);
    key.Reset();
    // A missing value, or one of another type or size, leaves TraceFlags untouched.
    if (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(flags)) {
        TraceFlags = flags;
    }
}

BOOL CALLBACK ReadTraceSettingsOnce(PINIT_ONCE /*once*/, PVOID /*parameter*/, PVOID* /*context*/) {
    ReadTraceSettings();
    // TRUE even when nothing was read, since FALSE would make the next call try again.
    return TRUE;
}

} // namespace

void LoadTraceSettingsOnce() {
    InitOnceExecuteOnce(&g_traceSettingsOnce, ReadTraceSettingsOnce, nullptr, nullptr);
}
