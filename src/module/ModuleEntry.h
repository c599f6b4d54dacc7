#pragma once
#include "module/ModuleDescription.h"

// The description of the DLL that module/ModuleEntry.cpp is built into: each DLL defines it
// in a file of its own, beside its class table.
const CModuleDescription& ServedModule();
