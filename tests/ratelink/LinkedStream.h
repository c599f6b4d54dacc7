#pragma once
// One stream through an engine: samples of one duration, back to back, from the
// platform's allocator, with what the engine made of each.
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "retiming/RateEngine.h"
#include "support/PlatformSamples.h"

constexpr REFERENCE_TIME kMillisecond = 10000;
constexpr REFERENCE_TIME kVideoFrame = 40 * kMillisecond;
constexpr REFERENCE_TIME kAudioBlock = 10 * kMillisecond;

struct MappedSample {
    REFERENCE_TIME inputStart;
    REFERENCE_TIME inputStop;
    REFERENCE_TIME outputStart;
    REFERENCE_TIME outputStop;
};

class LinkedStream {
public:
    LinkedStream(CRateEngine& engine, REFERENCE_TIME duration)
        : m_engine(engine), m_duration(duration) {}

    bool Ok() const { return m_samples.Ok(); }

    // One sample from the stream's position on; false when the engine or a sample failed.
    bool Push();
    // Samples until the stream's position reaches `until`.
    bool PushUntil(REFERENCE_TIME until);
    // A new segment from input time 0.
    void NewSegment();

    REFERENCE_TIME Position() const { return m_position; }
    const std::vector<MappedSample>& Mapped() const { return m_mapped; }
    CRateEngine& Engine() { return m_engine; }

private:
    CRateEngine& m_engine;
    REFERENCE_TIME m_duration;
    REFERENCE_TIME m_position = 0;
    PlatformSamples m_samples;
    std::vector<MappedSample> m_mapped;
};
