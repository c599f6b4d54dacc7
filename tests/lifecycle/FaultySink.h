#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "platform/CritSec.h"

// A renderer that misbehaves in Receive: it fails every sample, or it blocks until the
// filter stops or its pin is flushed, as a renderer stuck on its device would.
class CFaultySink : public CBaseFilter {
public:
    enum class Fault { FailReceive, BlockReceive };
    explicit CFaultySink(Fault fault);
    ~CFaultySink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Stop() override;

    // Signalled while a Receive is blocked.
    HANDLE Blocked() const { return m_blocked; }
    LONG Received() const { return m_received; }

private:
    class Pin : public CBaseInputPin {
    public:
        Pin(CFaultySink* sink, CCritSec* lock, HRESULT* phr);
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        STDMETHODIMP Receive(IMediaSample* sample) override;
        STDMETHODIMP BeginFlush() override;

    private:
        CFaultySink* m_sink;
    };

    CCritSec m_lock{"FaultySink.h: CFaultySink.m_lock"};
    Pin* m_pin = nullptr;
    const Fault m_fault;
    HANDLE m_release; // set on stop and flush: blocked Receive calls return
    HANDLE m_blocked;
    volatile LONG m_received = 0;
};
