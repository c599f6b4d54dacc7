#include "retiming/DynSeekingPassThru.h"

#include <new>

#include "diag/Trace.h"
#include "retiming/DynPosPassThru.h"

CDynSeekingPassThru::CDynSeekingPassThru(const char* name, HRESULT* phr, CRateEngine& engine)
    : CSeekingPassThru(name, nullptr, phr), m_engine(engine) {
    TracePrint("\nCDynSeekingPassThru::CDynSeekingPassThru\n");
}

// The renderer flag is ignored: the pass-through always converts with the engine.
CPosPassThru* CDynSeekingPassThru::CreatePosPassThru(BOOL /*renderer*/, IPin* pin, HRESULT* phr) {
    return new (std::nothrow) CDynPosPassThru(nullptr, GetOwner(), phr, pin, m_engine);
}
