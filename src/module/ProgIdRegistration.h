#pragma once
#include <windows.h>

#include "module/ModuleDescription.h"

// Script hosts create the filter by name: the module's version-independent and versioned
// ProgID under HKEY_CLASSES_ROOT, each naming the filter class, and the class naming them back.

// Writes both names for `clsid` (whose class key must exist) with `displayName` as their
// default value.
HRESULT RegisterFilterProgIds(const CModuleDescription& module, REFCLSID clsid,
                              const WCHAR* displayName) noexcept;
// Removes both names; a name that is not there counts as removed.
HRESULT UnregisterFilterProgIds(const CModuleDescription& module);
