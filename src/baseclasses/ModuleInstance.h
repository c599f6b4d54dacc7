#pragma once
#include <windows.h>

// The module's instance handle, kept by the DLL entry; the host process's own
// module when the code is linked into an executable (tests, tools).
HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);
