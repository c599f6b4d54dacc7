#pragma once
#include <windows.h>
#include <wrl/client.h>

#include "baseclasses/SeekingPassThru.h"

class CRateEngine;

// The output pin's seeking object: its position pass-through is always a
// CDynPosPassThru converting with the filter's engine.
class CDynSeekingPassThru : public CSeekingPassThru {
public:
    CDynSeekingPassThru(const char* name, HRESULT* phr, CRateEngine& engine);

    // An initialised seeking object for a rate filter's output pin, passing through to
    // `inputPin`'s peer and converting with `engine`; the caller keeps the reference.
    static HRESULT Create(CRateEngine& engine, IPin* inputPin,
                          Microsoft::WRL::ComPtr<IUnknown>* seeking);

protected:
    CPosPassThru* CreatePosPassThru(BOOL renderer, IPin* pin, HRESULT* phr) override;

private:
    CRateEngine& m_engine;
};
