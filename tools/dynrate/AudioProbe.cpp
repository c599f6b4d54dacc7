/*
 * Reports each passing sound sample to an observer and leaves the sample unchanged; the format
 * check at connection time decides which streams can reach it.
 */
#include "dynrate/AudioProbe.h"

#include "media/AudioFormat.h"

namespace {

// {6C0B7D62-3F1E-4C55-9A27-1B8E5D4F0A93}
const CLSID CLSID_AudioProbe = {
    0x6c0b7d62, 0x3f1e, 0x4c55, {0x9a, 0x27, 0x1b, 0x8e, 0x5d, 0x4f, 0x0a, 0x93}};

} // namespace

// The probe only reads, so a read-only upstream allocator passes through uncopied.
CAudioProbe::CAudioProbe(HRESULT* phr)
    : CTransInPlaceFilter("Audio probe", nullptr, CLSID_AudioProbe, phr, false) {}

HRESULT CAudioProbe::CheckInputType(const CMediaType* type) {
    AudioFormat format;
    return ReadAudioFormat(*type, &format);
}

HRESULT CAudioProbe::Transform(IMediaSample* sample) {
    if (!m_observer) {
        return S_OK;
    }
    BYTE* data = nullptr;
    // A sample whose pointer cannot be had is still reported, with null data, so its times and
    // length are not lost.
    if (FAILED(sample->GetPointer(&data))) {
        data = nullptr;
    }
    m_observer(ReadSampleTimes(sample), data, sample->GetActualDataLength());
    return S_OK;
}
