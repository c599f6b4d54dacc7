#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

// The first pin of a filter with the given direction; null when it has none.
Microsoft::WRL::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);
