/*
 * Checks what reaches the sink before passing it on: the base class decides first whether a sample
 * is taken, and the sink renders it.
 */
#include "dynrate/TimelineSinkPin.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "dynrate/TimelineSink.h"

CTimelineSinkPin::CTimelineSinkPin(CTimelineSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("Timeline sink pin", sink, lock, phr, L"In"), m_sink(sink) {}

HRESULT CTimelineSinkPin::CheckMediaType(const CMediaType* type) {
    return IsEqualGUID(*type->Type(), m_sink->MajorType()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CTimelineSinkPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE counts as success in COM, so the test is against S_OK: a refused sample never
    // reaches Render.
    if (hr != S_OK) {
        return hr;
    }
    return m_sink->Render(sample);
}

STDMETHODIMP CTimelineSinkPin::EndOfStream() {
    if (CheckStreaming() == S_OK) {
        m_sink->EndOfStream();
    }
    return S_OK;
}

STDMETHODIMP CTimelineSinkPin::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    m_sink->BeginFlush();
    return hr;
}

// Reverses the order of BeginFlush: the sink leaves its flush before the base pin does.
STDMETHODIMP CTimelineSinkPin::EndFlush() {
    m_sink->EndFlush();
    return CBaseInputPin::EndFlush();
}
