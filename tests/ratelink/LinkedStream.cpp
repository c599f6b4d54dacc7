/*
 * Feeds equal-length samples to an engine back to back and records each input span beside the
 * times read from the sample after the transform.
 */
#include "ratelink/LinkedStream.h"

bool LinkedStream::Push() {
    const Microsoft::WRL::ComPtr<IMediaSample> sample =
        m_samples.WithTimes(m_position, m_position + m_duration);
    if (!sample || m_engine.Transform(sample.Get()) != S_OK) {
        return false;
    }
    MappedSample mapped{m_position, m_position + m_duration, 0, 0};
    if (FAILED(sample->GetTime(&mapped.outputStart, &mapped.outputStop))) {
        return false;
    }
    m_mapped.push_back(mapped);
    // Reached only on success, so a failed push adds no record and a repeated call uses the same
    // input times.
    m_position += m_duration;
    return true;
}

bool LinkedStream::PushUntil(REFERENCE_TIME until) {
    while (m_position < until) {
        if (!Push()) {
            return false;
        }
    }
    return true;
}

void LinkedStream::NewSegment() {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    m_engine.ResetSegment(0, 0, &start, &stop);
    m_position = 0;
    m_mapped.clear();
}
