#pragma once
#include <windows.h>

#include "baseclasses/FactoryTemplate.h"
#include "module/ModuleDescription.h"

// Lists the filter of `filter` in the maker's `category`, under its class id string as
// instance name, creating the category when needed. Answers the first failure; nothing is
// undone.
HRESULT RegisterInFilterCategory(const CFilterCategory& category, const CFactoryTemplate& filter);

// Removes the filter from that category, and the category too when no filter is left in it
// (the maker's other filters may still be listed there). Answers the first failure.
HRESULT UnregisterFromFilterCategory(const CFilterCategory& category, REFCLSID filter) noexcept;
