#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

#include "baseclasses/FirstPin.h"

// Connects the first output pin of `from` to the first input pin of `to` through the graph
// manager, which may put filters in between.
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to);

// The names of the filters from `source` downstream along the connected output pins,
// joined by " -> ".
std::string DescribeChain(IBaseFilter* source);
