/*
 * Implements a sink filter whose single pin counts each sample the base class accepts, then fails
 * it or blocks on an event. Stop and BeginFlush set that event before calling their base versions,
 * so a streaming thread held in Receive can leave.
 */
#include "lifecycle/FaultySink.h"

#include <vfwmsgs.h>

namespace {

// {6C1F0A52-93D4-4E7B-8A16-5B2D9E0F3C71}
const CLSID CLSID_FaultySink = {
    0x6c1f0a52, 0x93d4, 0x4e7b, {0x8a, 0x16, 0x5b, 0x2d, 0x9e, 0x0f, 0x3c, 0x71}};

} // namespace

CFaultySink::Pin::Pin(CFaultySink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("Faulty sink pin", sink, lock, phr, L"In"), m_sink(sink) {}

STDMETHODIMP CFaultySink::Pin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Samples the base class turns away are neither counted nor given the fault.
    if (hr != S_OK) {
        return hr;
    }
    InterlockedIncrement(&m_sink->m_received);
    if (m_sink->m_fault == Fault::FailReceive) {
        return E_FAIL;
    }
    SetEvent(m_sink->m_blocked);
    WaitForSingleObject(m_sink->m_release, INFINITE);
    ResetEvent(m_sink->m_blocked);
    return S_FALSE;
}

STDMETHODIMP CFaultySink::Pin::BeginFlush() {
    SetEvent(m_sink->m_release);
    return CBaseInputPin::BeginFlush();
}

// Both events are manual-reset. Once set, m_release stays set, so later Receive calls no longer
// block.
CFaultySink::CFaultySink(Fault fault)
    : CBaseFilter("Faulty sink", nullptr, &m_lock, CLSID_FaultySink), m_fault(fault),
      m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_blocked(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    HRESULT hr = S_OK;
    m_pin = new Pin(this, &m_lock, &hr);
}

CFaultySink::~CFaultySink() {
    delete m_pin;
    CloseHandle(m_release);
    CloseHandle(m_blocked);
}

CBasePin* CFaultySink::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

STDMETHODIMP CFaultySink::Stop() {
    // Release a blocked Receive before taking the filter lock it may wait behind.
    SetEvent(m_release);
    return CBaseFilter::Stop();
}
