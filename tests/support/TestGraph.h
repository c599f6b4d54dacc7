#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

// The platform's filter graph manager (CLSID_FilterGraph); null when it cannot be created.
Microsoft::WRL::ComPtr<IGraphBuilder> CreateFilterGraph();

// The first pin of a filter with the given direction; null when it has none.
Microsoft::WRL::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);

// Makes the graph run without a reference clock, so renderers never wait for a sample's time.
HRESULT RunWithoutClock(IGraphBuilder* graph);
