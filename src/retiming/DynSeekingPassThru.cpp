/*
 * Builds the output pin's seeking object and makes it use a position pass-through that converts
 * with the filter's engine. Create constructs the object, takes its first reference and runs Init
 * on the input pin. The object keeps only a reference to the engine, so the engine must outlive
 * it.
 */
#include "retiming/DynSeekingPassThru.h"

#include <new>

#include "diag/Trace.h"
#include "platform/ResultMacros.h"
#include "retiming/DynPosPassThru.h"

CDynSeekingPassThru::CDynSeekingPassThru(const char* name, HRESULT* phr, CRateEngine& engine)
    : CSeekingPassThru(name, nullptr, phr), m_engine(engine) {
    TracePrint("\nCDynSeekingPassThru::CDynSeekingPassThru\n");
}

// The renderer flag is ignored: the pass-through always converts with the engine.
CPosPassThru* CDynSeekingPassThru::CreatePosPassThru(BOOL /*renderer*/, IPin* pin, HRESULT* phr) {
    return new (std::nothrow) CDynPosPassThru(nullptr, GetOwner(), phr, pin, m_engine);
}

HRESULT CDynSeekingPassThru::Create(CRateEngine& engine, IPin* inputPin,
                                    Microsoft::WRL::ComPtr<IUnknown>* seeking) {
    HRESULT hr = S_OK;
    CDynSeekingPassThru* created = new (std::nothrow) CDynSeekingPassThru(nullptr, &hr, engine);
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    Microsoft::WRL::ComPtr<ISeekingPassThru> passThru;
    hr = created->NonDelegatingQueryInterface(IID_PPV_ARGS(&passThru));
    if (FAILED(hr)) {
        delete created; // no reference was handed out
        return hr;
    }
    // passThru owns the object from here on, so a failed Init frees it on return.
    RETURN_IF_FAILED(passThru->Init(FALSE, inputPin));
    *seeking = passThru;
    return S_OK;
}
