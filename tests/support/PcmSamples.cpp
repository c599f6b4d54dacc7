/*
 * Turns wave format blocks and raw audio bytes into numbers that can be compared. ReadPcmLayout
 * checks a block and fills the layout, and DecodeChannel uses that layout to step through one
 * channel, scaling each sample with DecodeValue. DecodeValue cannot report an error, so it counts
 * on a layout that ReadPcmLayout accepted.
 */
#include "support/PcmSamples.h"

#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Integers are divided by the size of their lowest value, so they reach -1 but stay just below 1:
// in 8 bits, 0 gives -1, 128 gives 0 and 255 gives about 0.992.
double DecodeValue(const PcmLayout& layout, const BYTE* at) {
    switch (layout.bitsPerSample) {
    case 8:
        return (static_cast<double>(at[0]) - 128.0) / 128.0;
    case 16: {
        int16_t value = 0;
        std::memcpy(&value, at, sizeof(value));
        return value / 32768.0;
    }
    case 24: {
        // Sign-extended from the top byte.
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 8 |
                                                   static_cast<uint32_t>(at[1]) << 16 |
                                                   static_cast<uint32_t>(at[2]) << 24) >>
                              8;
        // The bytes 00 00 80 become 0x80000000, then -8388608 after the shift, and so -1.
        return value / 8388608.0;
    }
    default:
        break;
    }
    if (layout.isFloat) {
        float value = 0.0F;
        std::memcpy(&value, at, sizeof(value));
        return value;
    }
    int32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value / 2147483648.0;
}

} // namespace

bool ReadPcmLayout(const std::vector<BYTE>& formatBlock, PcmLayout* layout) {
    if (formatBlock.size() < sizeof(PCMWAVEFORMAT)) {
        return false;
    }
    WAVEFORMATEX format = {};
    // A bare PCMWAVEFORMAT is shorter than WAVEFORMATEX; its missing cbSize stays zero.
    std::memcpy(&format, formatBlock.data(), std::min(formatBlock.size(), sizeof(format)));
    bool isFloat = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool known = format.wFormatTag == WAVE_FORMAT_PCM || isFloat;
    // Here the real format is in SubFormat. A block with this tag but too short to hold one stays
    // unknown and is refused.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
        formatBlock.size() >= sizeof(WAVEFORMATEXTENSIBLE)) {
        WAVEFORMATEXTENSIBLE extensible = {};
        std::memcpy(&extensible, formatBlock.data(), sizeof(extensible));
        isFloat = extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
        known = isFloat || extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
    }
    const unsigned bits = format.wBitsPerSample;
    if (!known || format.nChannels == 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        (isFloat && bits != 32)) {
        return false;
    }
    layout->channels = format.nChannels;
    layout->bitsPerSample = bits;
    layout->samplesPerSecond = format.nSamplesPerSec;
    layout->isFloat = isFloat;
    return true;
}

std::vector<double> DecodeChannel(const PcmLayout& layout, const std::vector<BYTE>& data,
                                  unsigned channel) {
    const size_t frameBytes = layout.FrameBytes();
    const size_t sampleBytes = layout.bitsPerSample / 8;
    std::vector<double> values;
    // A zero frame size would divide by zero below and never advance the loop.
    if (frameBytes == 0 || channel >= layout.channels) {
        return values;
    }
    values.reserve(data.size() / frameBytes);
    // In 16-bit stereo, channel 1 starts at byte 2 and steps by 4. A cut-off last frame still
    // counts if this channel's sample is whole: 10 bytes give three values for channel 0 and two
    // for channel 1.
    for (size_t at = channel * sampleBytes; at + sampleBytes <= data.size(); at += frameBytes) {
        values.push_back(DecodeValue(layout, data.data() + at));
    }
    return values;
}
