#pragma once

// Reads the developer's trace switch when the module loads: the DWORD value "TraceFlags"
// under HKEY_CURRENT_USER\SOFTWARE\QORL Technologies, Inc.\DShow\Filters\DynRateCtrl
// replaces the module's flags word. Without the value the flags stay as they are, so
// tracing stays off.
void LoadTraceSettings();
