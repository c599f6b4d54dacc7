// The common automation interface's answers about this filter's audio format.
#include "audiofilter/AudioTempo.h"

#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"

// Reads the wave format of the pin's connection; -1 while the pin is missing or unconnected.
HRESULT CAudioTempo::ReadConnectionFormat(CBasePin* pin, LONG index, AudioField field,
                                          LONG* value) {
    // Stays null unless the helper finds a connection type, and the test below relies on that.
    const CMediaType* type = nullptr;
    const HRESULT checked = ConnectionTypeForAnswer(pin, index, value, &type);
    AudioFormat format;
    // Nothing here writes value in these cases: what the helper left there stands and its result
    // code is passed on, even when that is S_OK and only the format could not be read.
    if (checked != S_OK || type == nullptr || ReadAudioFormat(*type, &format) != S_OK) {
        return checked;
    }
    switch (field) {
    case AudioField::Channels:
        *value = format.channels;
        break;
    case AudioField::BitsPerSample:
        *value = format.bitsPerSample;
        break;
    // The interface answers in signed LONG, while the format's rate is converted from its own
    // type.
    case AudioField::SamplesPerSecond:
        *value = static_cast<LONG>(format.samplesPerSecond);
        break;
    }
    return S_OK;
}

// The six getters differ only in pin and field. Each passes its pin pointer as it is, null
// included, and leaves the index to the shared helper.
STDMETHODIMP CAudioTempo::get_InChannels(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, AudioField::Channels, value);
}

// Reads the output pin's own connection and not the input's, so the two sides can answer
// differently while only one is connected.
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
