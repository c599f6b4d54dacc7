#pragma once

// The filter's saved settings, below HKEY_CURRENT_USER. Unregistration deletes the key.
constexpr char kSettingsKeyPath[] =
    "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl";
