#pragma once
#include <windows.h>

// The settings dialog without a host: a new filter in the platform's property frame with
// both of its pages. The pages are served from this module for the frame's lifetime, so
// the module need not be registered. The rate page commits the settings on OK or Apply, as
// in any host. Answers when the frame closes.
HRESULT ShowConfigurationFrame(HWND owner);
