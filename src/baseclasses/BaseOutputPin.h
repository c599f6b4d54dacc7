#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include "baseclasses/BasePin.h"

// An output pin that delivers samples to a downstream IMemInputPin. Connecting decides the
// allocator (DecideAllocator); the pin commits it when the filter leaves stopped and
// decommits it when the filter stops.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR pinName);
    ~CBaseOutputPin() override;

    // Needs IMemInputPin on the downstream pin.
    HRESULT CheckConnect(IPin* pin) override;
    // Decides the allocator.
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

    // Commits and decommits the allocator; VFW_E_NO_ALLOCATOR without one.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Allocator negotiation: the downstream pin's requirements, then its allocator, else one
    // of InitAllocator; DecideBufferSize sets the properties and downstream is told with
    // NotifyAllocator (not read-only).
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    // A new CMemAllocator.
    virtual HRESULT InitAllocator(IMemAllocator** allocator);
    // Sets the buffer properties on the allocator; `request` carries downstream's wishes.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    // An empty sample from the allocator.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags);
    // Hands a sample to the downstream pin's Receive.
    virtual HRESULT Deliver(IMediaSample* sample);

    // Pass stream events to the downstream pin; VFW_E_NOT_CONNECTED without one.
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Only input pins take these: E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    IMemAllocator* PeekAllocator() const { return m_pAllocator.Get(); }
    // The downstream pin's IMemInputPin, without a reference.
    IMemInputPin* ConnectedIMemInputPin() const { return m_pInputPin.Get(); }

protected:
    // DecideBufferSize, then NotifyAllocator downstream.
    HRESULT OfferAllocator(IMemInputPin* pin, IMemAllocator* allocator,
                           ALLOCATOR_PROPERTIES* request);
    // Downstream's allocator requirements, with an alignment of at least 1.
    static ALLOCATOR_PROPERTIES RequestedProperties(IMemInputPin* pin);

    // Declared in this order so that the allocator is released before the peer's input.
    Microsoft::WRL::ComPtr<IMemInputPin> m_pInputPin;
    Microsoft::WRL::ComPtr<IMemAllocator> m_pAllocator;
};
