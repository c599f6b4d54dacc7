#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include "baseclasses/MediaType.h"
#include "baseclasses/Unknown.h"
#include "platform/CritSec.h"

class CBaseFilter;

// IPin and IQualityControl of a pin that belongs to a CBaseFilter. The pin's reference count
// is its filter's: the filter deletes its pins when it goes.
//
// Connection: the connecting pin proposes media types (the receiving pin's first, unless
// m_bTryMyTypesFirst, then its own) and the receiving pin accepts one in ReceiveConnection.
// Derived classes refine the connection through the hooks CheckConnect, CheckMediaType,
// SetMediaType, CompleteConnect and BreakConnect, and offer types through GetMediaType.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // `lock` is the filter's state lock; it guards the connection.
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
             LPCWSTR pinName, PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IPin, IQualityControl.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The filter's count.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    // The pin's name unless a derived pin answers its own id.
    STDMETHODIMP QueryId(LPWSTR* id) override;
    // S_OK when CheckMediaType accepts the type, otherwise S_FALSE.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    // No internal connections: E_NOTIMPL.
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    // Stores the segment; derived pins pass it on.
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl: a pin that handles quality notifications overrides Notify. SetSink
    // keeps the sink without a reference, as the interface demands.
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    // Media type hooks. CheckMediaType answers S_OK for an acceptable type. GetMediaType
    // answers the type at a position (0 first): VFW_S_NO_MORE_ITEMS past the end,
    // E_INVALIDARG for a negative position.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT GetMediaType(int position, CMediaType* type);

    // Connection hooks: CheckConnect vets the other pin (by default its direction),
    // CompleteConnect finishes a connection once both sides agreed on the type, and
    // BreakConnect undoes what CheckConnect and CompleteConnect set up.
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT BreakConnect();

    // State changes the filter passes to its connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    // Versions of the type list, for open media type enumerators.
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    bool IsConnected() const { return m_Connected.Get() != nullptr; }
    // The connected pin, without a reference.
    IPin* GetConnected() const { return m_Connected.Get(); }
    bool IsStopped() const;
    const CMediaType& CurrentMediaType() const { return m_mt; }
    LPCWSTR Name() const { return m_pName; }
    PIN_DIRECTION Direction() const { return m_dir; }

    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    double CurrentRate() const { return m_dRate; }

    // Disconnects without the state check of IPin::Disconnect.
    HRESULT DisconnectInternal();

protected:
    // A task-memory copy of `text`, as QueryId hands out.
    static HRESULT CopyPinId(LPCWSTR text, LPWSTR* id);

    // Tries one type with the receiving pin.
    virtual HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Tries every type of an enumerator that matches `partial` (when given).
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    // Finds a type both pins accept.
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);
    // Sets or clears the peer under the connection lock, with its reference.
    void SetConnected(IPin* peer);

    WCHAR* m_pName = nullptr;
    Microsoft::WRL::ComPtr<IPin> m_Connected; // written under m_connectionLock
    // A leaf lock for reading the peer from any thread (see ConnectedTo).
    CCritSec m_connectionLock{"BasePin.cpp: CBasePin.m_connectionLock"};
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    bool m_bRunTimeError = false;
    bool m_bCanReconnectWhenActive = false;
    bool m_bTryMyTypesFirst = false;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr; // not reference counted
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = MAXLONGLONG;
    double m_dRate = 1.0;
};
