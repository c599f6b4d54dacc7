/*
 * Holds one module handle; until it is set, the process's executable answers instead.
 */
#include "baseclasses/ModuleInstance.h"

namespace {
HINSTANCE g_moduleInstance = nullptr;
}

HINSTANCE GetModuleInstance() {
    return g_moduleInstance ? g_moduleInstance : GetModuleHandleA(nullptr);
}

void SetModuleInstance(HINSTANCE instance) {
    g_moduleInstance = instance;
}
