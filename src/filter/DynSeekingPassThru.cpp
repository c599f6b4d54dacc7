#include "filter/DynSeekingPassThru.h"

#include <new>

#include "diag/Trace.h"
#include "filter/DynPosPassThru.h"

CDynSeekingPassThru::CDynSeekingPassThru(const char* name, HRESULT* phr, CDynRateCtrl* filter)
    : CSeekingPassThru(name, nullptr, phr), m_filter(filter) {
    TracePrint("\nCDynSeekingPassThru::CDynSeekingPassThru\n");
}

// The renderer flag is ignored: the pass-through always converts for the filter.
CPosPassThru* CDynSeekingPassThru::CreatePosPassThru(BOOL /*renderer*/, IPin* pin, HRESULT* phr) {
    return new (std::nothrow) CDynPosPassThru(nullptr, GetOwner(), phr, pin, m_filter);
}
