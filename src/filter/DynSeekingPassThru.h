#pragma once
#include <windows.h>

#include "baseclasses/SeekingPassThru.h"

class CDynRateCtrl;

// The output pin's seeking object: its position pass-through is always a
// CDynPosPassThru working for the filter.
class CDynSeekingPassThru : public CSeekingPassThru {
public:
    CDynSeekingPassThru(const char* name, HRESULT* phr, CDynRateCtrl* filter);

protected:
    CPosPassThru* CreatePosPassThru(BOOL renderer, IPin* pin, HRESULT* phr) override;

private:
    CDynRateCtrl* m_filter;
};
