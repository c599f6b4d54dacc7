#pragma once
#include <wrl/client.h>

#include "baseclasses/TransformOutputPin.h"
#include "platform/CritSec.h"

class CAudioTempo;

// The filter's output pin, "Output". Its seeking converts between the application's time
// and upstream's time with the filter's re-timing engine.
class CAudioTempoOutputPin : public CTransformOutputPin {
public:
    CAudioTempoOutputPin(CAudioTempo* filter, HRESULT* phr);
    ~CAudioTempoOutputPin() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

private:
    CAudioTempo* m_filter;
    CCritSec m_seekingLock{"AudioTempoOutputPin.h: CAudioTempoOutputPin.m_seekingLock"};
    // Created on the first seeking query; lives as long as the pin.
    Microsoft::WRL::ComPtr<IUnknown> m_seeking;
};
