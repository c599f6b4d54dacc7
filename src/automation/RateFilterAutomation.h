#pragma once
#include <windows.h>
#include <strmif.h>

#include "automation/QDAVCmnImp.h"
#include "automation/ScriptDispatchImpl.h"
#include "common/Guids.h"

class CBasePin;
class CMediaType;
class CRateEngine;

// What the project's rate filters answer alike through automation, over the filter's
// re-timing engine: the rate-control interface, the settings "Enable" and "Rate", and the
// common interface's answers about the graph state and the filter's one input and one output
// pin. The filter adds the answers about its formats.
class CRateFilterAutomation : public CQDAVCmnImp,
                              public CScriptDispatchImpl<IQMVDynRateCtrl, &IID_IQMVDynRateCtrl> {
public:
    CRateFilterAutomation(const CRateFilterAutomation&) = delete;
    CRateFilterAutomation& operator=(const CRateFilterAutomation&) = delete;

    // IQMVDynRateCtrl
    STDMETHODIMP get_Enable(VARIANT_BOOL* enable) override;
    STDMETHODIMP put_Enable(VARIANT_BOOL enable) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP ResetToDefaultsEx(QMVDynRate_APILEVEL apiLevel) override;
    STDMETHODIMP GetAdjustedDuration(LONGLONG* refTime) override;

    // IQMMCommon answers about the graph and the pins.
    STDMETHODIMP get_FilterName(BSTR* name) override;
    STDMETHODIMP get_FilterState(LONG* state) override;
    STDMETHODIMP get_InputPinsCount(LONG* count) override;
    STDMETHODIMP get_OutputPinsCount(LONG* count) override;
    STDMETHODIMP get_InputPinName(LONG index, BSTR* name) override;
    STDMETHODIMP get_OutputPinName(LONG index, BSTR* name) override;
    STDMETHODIMP get_IsQORLInputPinConnected(LONG index, VARIANT_BOOL* connected) override;
    STDMETHODIMP get_IsQORLOutputPinConnected(LONG index, VARIANT_BOOL* connected) override;
    STDMETHODIMP get_InputPinStreamType(LONG index, LONG* type) override;
    STDMETHODIMP get_OutputPinStreamType(LONG index, LONG* type) override;

    // The filter's settings: "Enable", then "Rate".
    HRESULT Serialize(CQKArchive* archive) override;

    // The filter's re-timing engine.
    virtual CRateEngine& Engine() = 0;
    // The filter's name, as its IQMAVBase answers it.
    virtual HRESULT STDMETHODCALLTYPE GetFilterName(BSTR* name) = 0;

protected:
    // className names the filter in traces; streamType is the kind of stream its pins carry.
    CRateFilterAutomation(const char* settingsKeyPath, const char* className, LONG streamType,
                          HRESULT* phr);
    ~CRateFilterAutomation() override;

    // Pin 0 (input) or 1 (output) as the filter's answers see it; null while it is missing.
    virtual CBasePin* AnsweredPin(int n) = 0;
    // The graph the filter is in; null outside one.
    virtual IFilterGraph* AnsweredGraph() = 0;

    // The start of an answer about the format of `pin`'s connection: the arguments' check
    // (CheckPinArguments), and when it passes -1 in `value` and in `type` the connection's
    // media type, null while the pin is missing or unconnected.
    static HRESULT ConnectionTypeForAnswer(CBasePin* pin, LONG index, LONG* value,
                                           const CMediaType** type);

    // Scripts reach the common automation members through the main interface's dispatch.
    IDispatch* SecondaryDispatch() override { return static_cast<IQMMCommon*>(this); }

private:
    const char* m_className;
    LONG m_streamType;
};
