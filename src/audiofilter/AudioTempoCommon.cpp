// The common automation interface's answers about this filter's pins and formats.
#include "audiofilter/AudioTempo.h"

#include "automation/PinAnswers.h"
#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"
#include "platform/ResultMacros.h"

namespace {

constexpr LONG kAudioStreamType = 2;

} // namespace

STDMETHODIMP CAudioTempo::get_FilterName(BSTR* name) {
    return GetFilterName(name);
}

STDMETHODIMP CAudioTempo::get_FilterState(LONG* state) {
    return AnswerGraphState(m_pGraph, state);
}

STDMETHODIMP CAudioTempo::get_InputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_OutputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_InputPinName(LONG index, BSTR* name) {
    return AnswerPinName(index, GetPin(0), name);
}

STDMETHODIMP CAudioTempo::get_OutputPinName(LONG index, BSTR* name) {
    return AnswerPinName(index, GetPin(1), name);
}

STDMETHODIMP CAudioTempo::get_IsQORLInputPinConnected(LONG index, VARIANT_BOOL* connected) {
    return AnswerPinConnected(index, GetPin(0), connected);
}

STDMETHODIMP CAudioTempo::get_IsQORLOutputPinConnected(LONG index, VARIANT_BOOL* connected) {
    return AnswerPinConnected(index, GetPin(1), connected);
}

STDMETHODIMP CAudioTempo::get_InputPinStreamType(LONG index, LONG* type) {
    return AnswerStreamType(index, kAudioStreamType, type);
}

STDMETHODIMP CAudioTempo::get_OutputPinStreamType(LONG index, LONG* type) {
    return AnswerStreamType(index, kAudioStreamType, type);
}

// Reads the wave format of the pin's connection; -1 while the pin is missing or unconnected.
HRESULT CAudioTempo::ReadConnectionFormat(CBasePin* pin, LONG index, AudioField field,
                                          LONG* value) {
    const HRESULT checked = CheckPinArguments(index, value);
    if (checked != S_OK) {
        return checked;
    }
    *value = -1;
    AudioFormat format;
    if (pin == nullptr || !pin->IsConnected() ||
        ReadAudioFormat(pin->CurrentMediaType(), &format) != S_OK) {
        return S_OK;
    }
    switch (field) {
    case AudioField::Channels:
        *value = format.channels;
        break;
    case AudioField::BitsPerSample:
        *value = format.bitsPerSample;
        break;
    case AudioField::SamplesPerSecond:
        *value = static_cast<LONG>(format.samplesPerSecond);
        break;
    }
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_InChannels(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, AudioField::Channels, value);
}

STDMETHODIMP CAudioTempo::get_OutChannels(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pOutput, index, AudioField::Channels, value);
}

STDMETHODIMP CAudioTempo::get_InBitsPerSample(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, AudioField::BitsPerSample, value);
}

STDMETHODIMP CAudioTempo::get_OutBitsPerSample(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pOutput, index, AudioField::BitsPerSample, value);
}

STDMETHODIMP CAudioTempo::get_InSamplesPerSec(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, AudioField::SamplesPerSecond, value);
}

STDMETHODIMP CAudioTempo::get_OutSamplesPerSec(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pOutput, index, AudioField::SamplesPerSecond, value);
}
