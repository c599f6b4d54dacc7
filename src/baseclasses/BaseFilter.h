#pragma once
#include <windows.h>
#include <strmif.h>
#include <new>
#include <wrl/client.h>

#include "baseclasses/Unknown.h"
#include "platform/CritSec.h"

class CBasePin;

// IBaseFilter (with IMediaFilter and IPersist) and a stub IAMovieSetup for a filter whose
// pins are CBasePin objects. Derived classes supply the pins through GetPinCount and GetPin.
//
// The filter state lock (m_pLock) is the caller's, so that the filter and its pins can share
// one lock; it guards m_State, the clock and the graph membership.
class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
    CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid,
                HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IMediaFilter: Stop deactivates the connected pins, Pause activates them when leaving
    // stopped, Run pauses first when stopped and then runs the connected pins.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    // Looks the id up through each pin's QueryId; VFW_E_NOT_FOUND when no pin has it.
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

    // IAMovieSetup: registration belongs to the module, not to the filter object.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // The pins, numbered from 0. GetPin answers null for a number out of range; it may create
    // the pins on first use.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Incremented by filters that add or remove pins, so open pin enumerators report
    // VFW_E_ENUM_OUT_OF_SYNC.
    virtual LONG GetPinVersion();
    void IncrementPinVersion();

    bool IsStopped() const { return m_State == State_Stopped; }
    bool IsActive() const { return m_State != State_Stopped; }
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }

    // Sends an event to the graph's event sink; the filter is added as the second parameter
    // of EC_COMPLETE. E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);

    // Asks the graph to reconnect a pin of this filter, with `type` when it is given.
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);

    // Time on the reference clock relative to the start time of the last Run;
    // VFW_E_NO_CLOCK without a clock.
    HRESULT StreamTime(REFERENCE_TIME& streamTime);

protected:
    FILTER_STATE m_State = State_Stopped;
    Microsoft::WRL::ComPtr<IReferenceClock> m_pClock;
    REFERENCE_TIME m_tStart = 0; // stream time offset of the last Run
    CLSID m_clsid;
    CCritSec* m_pLock;
    // Not reference counted: the graph owns the filter, not the other way round.
    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* m_pSink = nullptr;
    // The name given by JoinFilterGraph; null outside a graph.
    WCHAR* m_pName = nullptr;
    LONG m_PinVersion = 1;
};
