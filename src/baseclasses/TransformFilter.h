#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/MediaType.h"
#include "platform/CritSec.h"

class CTransformInputPin;
class CTransformOutputPin;

// A filter with one input and one output pin that turns each input sample into an output
// sample. Derived classes implement the type checks, the buffer sizes and Transform; the
// other hooks have working defaults.
//
// Locks: m_csFilter is the state lock (the pins' lock too); m_csReceive is held around each
// Receive and around StartStreaming and StopStreaming. The state lock comes first.
class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* objectName, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    // Two pins; GetPin creates both on first use through CreateInputPin and CreateOutputPin
    // ("XForm In", "XForm Out" here). The base deletes them.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // "In" answers pin 0 and "Out" pin 1; E_OUTOFMEMORY when that pin does not exist.
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;

    // Stop deactivates the input pin, then under the receive lock the output pin, and calls
    // StopStreaming. Pause from stopped with both pins connected calls StartStreaming under
    // the receive lock; with the input unconnected it sends end of stream downstream once.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Transforms one sample; S_FALSE drops it (the first drop raises EC_QUALITY_CHANGE).
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);

    // Type and buffer hooks.
    virtual HRESULT CheckInputType(const CMediaType* type) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;

    // Streaming starts and stops; both answer S_OK by default.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();

    // A quality notification from downstream; S_FALSE (the default) passes it upstream.
    virtual HRESULT AlterQuality(Quality quality);

    // The type a pin connected with.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    // Connection hooks of the pins, by direction.
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);

    // A sample from the input pin, called under the receive lock after the pin's checks.
    virtual HRESULT Receive(IMediaSample* sample);

    // Stream events from the input pin, passed downstream.
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    CCritSec* pStateLock() { return &m_csFilter; }

protected:
    // Gets an output sample and copies the input sample's times and flags to it.
    virtual HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);
    // The pins of this filter's classes; a derived filter returns its own.
    virtual CTransformInputPin* CreateInputPin(HRESULT* phr);
    virtual CTransformOutputPin* CreateOutputPin(HRESULT* phr);
    // Creates both pins unless they exist; false, with neither pin, when one cannot be made.
    bool CreatePins();
    // Pin n of the pair once GetPin has created it; null otherwise.
    CBasePin* ExistingPin(int n) const;
    // Records a sample that Transform dropped; the first drop since the last pause raises
    // EC_QUALITY_CHANGE.
    void NoteSkippedSample();

    bool m_bEOSDelivered = false;   // end of stream sent for an unconnected input
    bool m_bSampleSkipped = false;  // the last Transform dropped its sample
    bool m_bQualityChanged = false; // EC_QUALITY_CHANGE sent since the last pause

    CCritSec m_csFilter{"TransformFilter.cpp: CTransformFilter.m_csFilter"};
    CCritSec m_csReceive{"TransformFilter.cpp: CTransformFilter.m_csReceive"};

    CTransformInputPin* m_pInput = nullptr;
    CTransformOutputPin* m_pOutput = nullptr;

    friend class CTransformInputPin;
    friend class CTransformOutputPin;

private:
    // Whether both pins exist and are connected.
    bool FullyConnected() const;
};
