#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

// The layout of interleaved PCM or IEEE float audio, from a WAVEFORMATEX or
// WAVEFORMATEXTENSIBLE block.
struct PcmLayout {
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    unsigned samplesPerSecond = 0;
    bool isFloat = false;

    size_t FrameBytes() const { return channels * (bitsPerSample / 8); }
    size_t Frames(size_t bytes) const { return FrameBytes() == 0 ? 0 : bytes / FrameBytes(); }
};

// False when the block is no PCM or float wave format of 8, 16, 24 or 32 bits.
bool ReadPcmLayout(const std::vector<BYTE>& formatBlock, PcmLayout* layout);

// One channel of interleaved audio as values from -1 to 1 (unsigned 8-bit centred on 128).
std::vector<double> DecodeChannel(const PcmLayout& layout, const std::vector<BYTE>& data,
                                  unsigned channel);
