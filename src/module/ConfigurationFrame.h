#pragma once
#include <windows.h>

#include "module/ModuleDescription.h"

// The settings dialog without a host: a new filter of `module` in a property frame with all
// of its pages, which come from the same module, so it need not be registered. OK and Apply
// commit the settings through the rate page, Cancel leaves them. Answers when the frame
// closes.
HRESULT ShowConfigurationFrame(const CModuleDescription& module, HWND owner);
