#pragma once
#include <windows.h>

#include "baseclasses/SeekingPassThru.h"

class CRateEngine;

// The output pin's seeking object: its position pass-through is always a
// CDynPosPassThru converting with the filter's engine.
class CDynSeekingPassThru : public CSeekingPassThru {
public:
    CDynSeekingPassThru(const char* name, HRESULT* phr, CRateEngine& engine);

protected:
    CPosPassThru* CreatePosPassThru(BOOL renderer, IPin* pin, HRESULT* phr) override;

private:
    CRateEngine& m_engine;
};
