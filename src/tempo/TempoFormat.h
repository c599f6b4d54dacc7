#pragma once
#include <cstddef>

// Interleaved PCM layouts the stretcher takes: unsigned 8-bit, signed 16/24/32-bit
// little-endian integers and 32-bit IEEE float.
enum class TempoSampleType { Unsigned8, Signed16, Signed24, Signed32, Float32 };

struct TempoFormat {
    TempoSampleType sampleType = TempoSampleType::Signed16;
    unsigned channels = 2;
    unsigned samplesPerSecond = 48000;
};

constexpr unsigned kTempoMinChannels = 1;
constexpr unsigned kTempoMaxChannels = 8;
constexpr unsigned kTempoMinSamplesPerSecond = 8000;
constexpr unsigned kTempoMaxSamplesPerSecond = 192000;

size_t BytesPerSample(TempoSampleType type);
// Bytes of one frame: one sample of every channel.
size_t BytesPerFrame(const TempoFormat& format);
bool IsSupportedFormat(const TempoFormat& format);
