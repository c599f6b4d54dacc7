#pragma once
#include <strmif.h>
#include <string>

// The name under which a person knows a filter: its own name, else the registered name of
// its class, else its name in the graph, else QMV_COMPONENT_NAME. Answers true when a name
// of the filter was found, false when the fixed text was used.
bool GetFilterDisplayName(IBaseFilter* filter, std::string* name);
