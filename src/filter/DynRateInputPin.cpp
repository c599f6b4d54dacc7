/*
 * Hands the filter and a fixed pin name to the in-place base pin.
 */
#include "filter/DynRateInputPin.h"

#include "filter/DynRateCtrl.h"

CDynRateInputPin::CDynRateInputPin(CDynRateCtrl* filter, HRESULT* phr)
    : CTransInPlaceInputPin("CDynRateInputPin", filter, phr, L"XForm In") {}

CDynRateInputPin::~CDynRateInputPin() = default;
