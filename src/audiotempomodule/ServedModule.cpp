// What QMAAudioTempo.dll's entries serve.
#include "audiotempomodule/AudioTempoModule.h"
#include "module/ModuleEntry.h"

const CModuleDescription& ServedModule() {
    return kAudioTempoModule;
}
