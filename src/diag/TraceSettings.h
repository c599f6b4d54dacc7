#pragma once

// Reads the developer's trace switch the first time a module entry asks for it: the DWORD
// value "TraceFlags" under the module's settings key `settingsKeyPath` of HKEY_CURRENT_USER
// replaces the module's flags word. Without the value the flags stay as they are, so tracing stays
// off. Later calls do nothing; concurrent first calls read it once. Not for DllMain: the registry
// is no place to go under the loader lock.
void LoadTraceSettingsOnce(const char* settingsKeyPath);
