#pragma once
#include <windows.h>

// Loads the type library at `path` and registers it. On failure writes a trace line and, when
// `showMessages` is set, tells the user in a message box. Answers the load's or the
// registration's result.
HRESULT Q_RegisterTypeLibrary(const WCHAR* path, BOOL showMessages);

// Registers the type library in the module's own file, with message boxes on failure.
HRESULT RegisterModuleTypeLibrary();

// Removes the registration of the type library `libraryId`, version 1.0, locale 0.
HRESULT UnregisterModuleTypeLibrary(REFGUID libraryId);
