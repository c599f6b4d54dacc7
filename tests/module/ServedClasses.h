#pragma once
#include <windows.h>
#include <strmif.h>
#include <ocidl.h>

#include "common/Guids.h"

// A class the module serves, with its registered name and an interface it answers.
struct ServedClass {
    const CLSID* clsid;
    const wchar_t* name;
    const IID* iid;
};

inline constexpr ServedClass kServedClasses[] = {
    {&CLSID_QMVDynRateCtrl, L"QORL Video Dynamic Rate Control Filter", &IID_IBaseFilter},
    {&CLSID_DynRateCtrlPropertyPage, L"QORL Video Dynamic Rate Control Property Page",
     &IID_IPropertyPage},
    {&CLSID_DynRateAboutPage, L"QORL About Property Page", &IID_IPropertyPage},
};

inline constexpr wchar_t kSettingsKey[] =
    L"SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl";
