#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseInputPin.h"

class CTransformFilter;

// The input pin of a CTransformFilter: id "In"; the connection hooks, the type check and
// every stream event go to the filter. Uses the filter's state lock; Receive and
// EndOfStream run under its receive lock.
class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr,
                       LPCWSTR pinName);

    STDMETHODIMP QueryId(LPWSTR* id) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;

    // CheckInputType, then CheckTransform against the output type when the output is
    // connected.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    // Flushing needs both pins connected (VFW_E_NOT_CONNECTED otherwise). EndFlush waits for
    // a Receive in progress, so no sample from before the flush follows it downstream.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    // Stores the segment, then the filter's NewSegment passes it on.
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

protected:
    CTransformFilter* m_pTransformFilter;

private:
    bool BothPinsConnected() const;
};
