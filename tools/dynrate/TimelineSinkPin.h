#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseInputPin.h"

class CTimelineSink;

// The timeline sink's input pin ("In"): takes any type of the sink's major type and hands
// every sample and stream event to the sink.
class CTimelineSinkPin : public CBaseInputPin {
public:
    CTimelineSinkPin(CTimelineSink* sink, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    CTimelineSink* m_sink;
};
