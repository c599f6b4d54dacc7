#pragma once
#include <windows.h>
#include <strmif.h>
#include "baseclasses/PosPassThru.h"
#include "baseclasses/Unknown.h"
#include "platform/CritSec.h"

// ISeekingPassThru: Init creates the position pass-through for a pin, and the object then
// answers IMediaSeeking and IMediaPosition through it. Usually created unaggregated and held
// by the pin that offers seeking.
class CSeekingPassThru : public ISeekingPassThru, public CUnknown {
public:
    CSeekingPassThru(const char* name, IUnknown* outer, HRESULT* phr);
    ~CSeekingPassThru() override;

    DECLARE_IUNKNOWN
    // ISeekingPassThru; IMediaSeeking and IMediaPosition once Init has succeeded.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // E_FAIL once a pass-through exists; otherwise the creation's result.
    STDMETHODIMP Init(BOOL renderer, IPin* pin) override;

protected:
    // Makes the pass-through with GetOwner() as its outer unknown; phr arrives as S_OK. Derived
    // classes return their own CPosPassThru. The renderer flag is handed on; this base ignores it.
    virtual CPosPassThru* CreatePosPassThru(BOOL renderer, IPin* pin, HRESULT* phr);

private:
    CCritSec m_lock{"SeekingPassThru.cpp: CSeekingPassThru.m_lock"};
    CPosPassThru* m_passThru = nullptr; // holds one non-delegating reference
};
