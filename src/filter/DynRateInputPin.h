#pragma once
#include "baseclasses/TransInPlaceFilter.h"
#include "baseclasses/TransInPlaceInputPin.h"

class CDynRateCtrl;

// The filter's input pin, "XForm In".
class CDynRateInputPin : public CTransInPlaceInputPin {
public:
    CDynRateInputPin(CDynRateCtrl* filter, HRESULT* phr);
    ~CDynRateInputPin() override;
};
