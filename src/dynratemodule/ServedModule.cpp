// What QMVDynRateCtrl.dll's entries serve.
#include "dynratemodule/DynRateModule.h"
#include "module/ModuleEntry.h"

const CModuleDescription& ServedModule() {
    return kDynRateModule;
}
