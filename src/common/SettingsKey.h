#pragma once

// The filters' saved settings, below HKEY_CURRENT_USER. Unregistration deletes the key.
constexpr char kSettingsKeyPath[] =
    "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl";
constexpr char kAudioTempoSettingsKeyPath[] =
    "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\AudioTempo";
