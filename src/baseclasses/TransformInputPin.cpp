/*
 * Links the receiving side of a transform filter to the filter object: calls on the pin go through
 * the base input pin and the filter's hooks. For connecting, the filter is asked first and can
 * refuse before the base pin acts; for a media type the base pin goes first. Samples and end of
 * stream run under the filter's receive lock, BeginFlush takes the state lock, and EndFlush takes
 * both.
 */
#include "baseclasses/TransformInputPin.h"

#include <vfwmsgs.h>

#include "baseclasses/TransformFilter.h"
#include "baseclasses/TransformOutputPin.h"
#include "platform/ResultMacros.h"

CTransformInputPin::CTransformInputPin(const char* objectName, CTransformFilter* filter,
                                       HRESULT* phr, LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, phr, pinName),
      m_pTransformFilter(filter) {}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* id) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    return CopyPinId(L"In", id);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
    RETURN_IF_FAILED(m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin));
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
    // The base pin's part runs whatever the filter answers, so a failing hook does not stop the
    // disconnection.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
    RETURN_IF_FAILED(m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin));
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
    const HRESULT hr = m_pTransformFilter->CheckInputType(type);
    // S_FALSE is a refusal too; only an exact S_OK goes on to the check against the output type.
    if (hr != S_OK) {
        return hr;
    }
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (output != nullptr && output->IsConnected()) {
        return m_pTransformFilter->CheckTransform(type, &output->CurrentMediaType());
    }
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
    RETURN_IF_FAILED(CBaseInputPin::SetMediaType(type));
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample) {
    CAutoLock receive(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(sample);
    // A success code other than S_OK also keeps the sample from the filter and goes back to the
    // caller unchanged.
    if (hr == S_OK) {
        hr = m_pTransformFilter->Receive(sample);
    }
    return hr;
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
    CAutoLock receive(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    return m_pTransformFilter->EndOfStream();
}

bool CTransformInputPin::BothPinsConnected() const {
    return IsConnected() && m_pTransformFilter->m_pOutput != nullptr &&
           m_pTransformFilter->m_pOutput->IsConnected();
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
    // The receive lock is left alone here: a Receive in progress may hold it, and waiting would
    // delay the flush until that sample was done.
    CAutoLock state(&m_pTransformFilter->m_csFilter);
    if (!BothPinsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    RETURN_IF_FAILED(CBaseInputPin::BeginFlush());
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
    CAutoLock state(&m_pTransformFilter->m_csFilter);
    if (!BothPinsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    CAutoLock receive(&m_pTransformFilter->m_csReceive);
    // The filter goes first; if it fails, the base pin's EndFlush is not run.
    RETURN_IF_FAILED(m_pTransformFilter->EndFlush());
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                            double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}
