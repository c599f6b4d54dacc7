#pragma once
#include <windows.h>
#include <strmif.h>

#include "automation/QDAVCmnImp.h"
#include "automation/ScriptDispatchImpl.h"
#include "baseclasses/BaseFilter.h"
#include "common/Guids.h"
#include "platform/CritSec.h"

// Stand-in for the audio tempo filter: its class id, name and rate-control interface, with
// the settings held in memory and no pins yet. The module's class table creates it.
class CAudioTempo : public CBaseFilter,
                    public IQMAVBase,
                    public CQDAVCmnImp,
                    public CScriptDispatchImpl<IQMVDynRateCtrl, &IID_IQMVDynRateCtrl> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int /*n*/) override { return nullptr; }

    // IQMAVBase
    STDMETHODIMP GetFilterName(BSTR* name) override;

    // IQMVDynRateCtrl
    STDMETHODIMP get_Enable(VARIANT_BOOL* enable) override;
    STDMETHODIMP put_Enable(VARIANT_BOOL enable) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP ResetToDefaultsEx(QMVDynRate_APILEVEL apiLevel) override;
    STDMETHODIMP GetAdjustedDuration(LONGLONG* refTime) override;

    // IQMMCommon
    STDMETHODIMP get_FilterName(BSTR* name) override;
    STDMETHODIMP get_InputPinsCount(LONG* count) override;
    STDMETHODIMP get_OutputPinsCount(LONG* count) override;
    STDMETHODIMP get_InputPinName(LONG index, BSTR* name) override;
    STDMETHODIMP get_OutputPinName(LONG index, BSTR* name) override;
    STDMETHODIMP get_IsQORLInputPinConnected(LONG index, VARIANT_BOOL* connected) override;
    STDMETHODIMP get_IsQORLOutputPinConnected(LONG index, VARIANT_BOOL* connected) override;
    STDMETHODIMP get_InputPinStreamType(LONG index, LONG* type) override;
    STDMETHODIMP get_OutputPinStreamType(LONG index, LONG* type) override;

    HRESULT Serialize(CQKArchive* archive) override;

protected:
    IDispatch* SecondaryDispatch() override { return static_cast<IQMMCommon*>(this); }

private:
    CAudioTempo(IUnknown* outer, HRESULT* phr);

    CCritSec m_lock{"AudioTempo.h: CAudioTempo.m_lock"};
    VARIANT_BOOL m_enable = VARIANT_TRUE;
    double m_rate = 1.0;
};
