#include "dynrate/TimeProbe.h"

#include "media/MediaTypeConverter.h"

namespace {

// {AB38E4E5-5990-4835-B8F7-6F85C0000B15}
const CLSID CLSID_TimeProbe = {
    0xab38e4e5, 0x5990, 0x4835, {0xb8, 0xf7, 0x6f, 0x85, 0xc0, 0x00, 0x0b, 0x15}};

} // namespace

// The probe only reads, so a read-only upstream allocator passes through uncopied.
CTimeProbe::CTimeProbe(HRESULT* phr)
    : CTransInPlaceFilter("Time probe", nullptr, CLSID_TimeProbe, phr, false) {}

HRESULT CTimeProbe::CheckInputType(const CMediaType* type) {
    return CMediaTypeConverter::IsValidInputMediaType(type);
}

HRESULT CTimeProbe::Transform(IMediaSample* sample) {
    const SampleTimes times = ReadSampleTimes(sample);
    if (times.hasTimes) {
        m_lastInputStop = times.stop;
    }
    if (m_observer) {
        m_observer(times);
    }
    return S_OK;
}

// S_FALSE: the base output pin passes the message on upstream.
HRESULT CTimeProbe::AlterQuality(Quality quality) {
    (void)quality;
    CAutoLock lock(&m_qualityLock);
    m_qualityTimes.push_back(m_lastInputStop);
    return S_FALSE;
}

std::vector<REFERENCE_TIME> CTimeProbe::QualityMessageTimes() const {
    CAutoLock lock(&m_qualityLock);
    return m_qualityTimes;
}
