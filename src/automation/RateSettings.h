#pragma once
#include <windows.h>
#include <oleauto.h>

#include "persist/PersistenceTypes.h"

// The settings of the project's rate filters, in the same forms on every medium: "Enable"
// (VT_I2), then "Rate" (VT_R8).

// The flag as the setters store it: any non-zero value enables, stored as VARIANT_TRUE. Loads
// store it the same way, so a script that reads "True" meets a filter that re-times.
VARIANT_BOOL StoredEnableFlag(VARIANT_BOOL enable);

// Reads both values into the caller's variables, which hold the defaults for what a medium
// does not deliver (a short stream); the first failure ends the read.
HRESULT ReadRateSettings(IQKPersistence* medium, VARIANT_BOOL* enable, double* rate);
HRESULT WriteRateSettings(IQKPersistence* medium, VARIANT_BOOL enable, double rate);

// The stream form is fixed: the flag, then the rate.
constexpr int kRateSettingsStreamBytes = static_cast<int>(sizeof(VARIANT_BOOL) + sizeof(double));
