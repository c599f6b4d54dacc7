/*
 * Gives the byte sizes of samples and frames and decides which formats are accepted, by sample
 * type, channel count and sample rate, limits included.
 */
#include "tempo/TempoFormat.h"

size_t BytesPerSample(TempoSampleType type) {
    switch (type) {
    case TempoSampleType::Unsigned8:
        return 1;
    case TempoSampleType::Signed16:
        return 2;
    case TempoSampleType::Signed24:
        return 3;
    case TempoSampleType::Signed32:
    case TempoSampleType::Float32:
        return 4;
    }
    // Reached only by a value outside the enum; the 0 makes IsSupportedFormat refuse it.
    return 0;
}

size_t BytesPerFrame(const TempoFormat& format) {
    return BytesPerSample(format.sampleType) * format.channels;
}

bool IsSupportedFormat(const TempoFormat& format) {
    return BytesPerSample(format.sampleType) != 0 && format.channels >= kTempoMinChannels &&
           format.channels <= kTempoMaxChannels &&
           format.samplesPerSecond >= kTempoMinSamplesPerSecond &&
           format.samplesPerSecond <= kTempoMaxSamplesPerSecond;
}
