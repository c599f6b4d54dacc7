#pragma once
#include <wrl/client.h>

#include "baseclasses/TransInPlaceFilter.h"
#include "baseclasses/TransInPlaceOutputPin.h"

class CDynRateCtrl;

// The filter's output pin, "XForm Out". Its seeking converts between the
// application's time and upstream's time.
class CDynRateOutputPin : public CTransInPlaceOutputPin {
public:
    CDynRateOutputPin(CDynRateCtrl* filter, HRESULT* phr);
    ~CDynRateOutputPin() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

private:
    CDynRateCtrl* m_filter;
    CCritSec m_seekingLock{"DynRateOutputPin.h: CDynRateOutputPin.m_seekingLock"};
    // Created on the first seeking query; lives as long as the pin.
    Microsoft::WRL::ComPtr<IUnknown> m_seeking;
};
