#pragma once
#include <windows.h>

#include "module/ModuleDescription.h"

// Loads the type library at `path` and registers it. On failure writes a trace line and, when
// `showMessages` is set, tells the user in a message box. Answers the load's or the
// registration's result.
HRESULT Q_RegisterTypeLibrary(const WCHAR* path, BOOL showMessages);

// Registers the type library in the module's own file, with message boxes on failure.
HRESULT RegisterModuleTypeLibrary();

// Removes the module's registration of its type library, version 1.0, locale 0. While another
// registered module of the library's family embeds it, the registration is pointed at that
// module's file instead, so its filter's dispatch and marshalling keep working.
HRESULT UnregisterModuleTypeLibrary(const CModuleDescription& module);
