#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "baseclasses/FirstPin.h"

// The platform's filter graph manager (CLSID_FilterGraph); null when it cannot be created.
Microsoft::WRL::ComPtr<IGraphBuilder> CreateFilterGraph();

// Makes the graph run without a reference clock, so renderers never wait for a sample's time.
HRESULT RunWithoutClock(IGraphBuilder* graph);
