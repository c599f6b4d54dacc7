#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include "baseclasses/BasePin.h"

// An input pin with IMemInputPin: allocator negotiation with the upstream output pin,
// the checks every Receive starts with, flushing state and quality notifications upstream.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                  LPCWSTR pinName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // IMemInputPin, then those of CBasePin.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    // The pin's allocator, a new CMemAllocator on first use.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    // Keeps the allocator upstream chose and whether its samples are read-only.
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // The checks of CheckStreaming, then the sample's properties (SampleProps) and, when the
    // sample carries a new media type, CheckMediaType of it. Derived pins call this first and
    // go on only for S_OK.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    // Receive for each sample until one answers other than S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    // S_FALSE only when every connected output pin of the filter has a downstream pin that
    // never blocks.
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin flushing: the flag that makes Receive answer S_FALSE. Derived pins call these and
    // pass the flush on.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IQualityControl: quality flows upstream, so a notification sent to an input pin is
    // accepted and ignored.
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

    HRESULT BreakConnect() override;
    // Decommits the allocator and clears the flushing and run-time error state.
    HRESULT Inactive() override;

    // S_OK while samples may be received; VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE (stopped),
    // S_FALSE (flushing) or VFW_E_RUNTIME_ERROR otherwise.
    virtual HRESULT CheckStreaming();

    // Sends a quality notification upstream: to the sink set by SetSink if there is one,
    // otherwise to the connected output pin's IQualityControl, with the filter as sender.
    HRESULT PassNotify(Quality& quality);

    IMemAllocator* PeekAllocator() const { return m_pAllocator.Get(); }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsFlushing() const { return m_bFlushing; }
    // The properties of the sample in the current Receive.
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
    Microsoft::WRL::ComPtr<IMemAllocator> m_pAllocator;
    bool m_bReadOnly = false;
    volatile bool m_bFlushing = false;
    AM_SAMPLE2_PROPERTIES m_SampleProps = {};

private:
    HRESULT ReadSampleProperties(IMediaSample* sample);

    // Owns the media type of a sample without IMediaSample2 while it is received.
    CMediaType m_sampleType;
};
