#pragma once
#include <windows.h>

// Script hosts create the filter by name: a version-independent and a versioned ProgID
// under HKEY_CLASSES_ROOT, each naming the filter class, and the class naming them back.
constexpr char kFilterProgId[] = "QMVDynRateCtrl.DynRateCtrl";
constexpr char kFilterVersionedProgId[] = "QMVDynRateCtrl.DynRateCtrl.1";

// Writes both names for `clsid` (whose class key must exist) with `displayName` as their
// default value.
HRESULT RegisterFilterProgIds(REFCLSID clsid, const char* displayName) noexcept;
// Removes both names; a name that is not there counts as removed.
HRESULT UnregisterFilterProgIds();
