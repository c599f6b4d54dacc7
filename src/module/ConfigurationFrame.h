#pragma once
#include <windows.h>

// The settings dialog without a host: a new filter in a property frame of this module with
// both of its pages, which come from this module, so it need not be registered. OK and
// Apply commit the settings through the rate page, Cancel leaves them. Answers when the
// frame closes.
HRESULT ShowConfigurationFrame(HWND owner);
