/*
 * Turns a short description of an audio format into a media type, well formed or deliberately
 * broken. PcmSpec gives the base shape, FloatSpec and Extensible alter copies of it, and
 * MakeAudioType lays the result out as a format block without checking it.
 */
#include "AudioTypes.h"

#include <cstring>
#include <vector>

AudioTypeShape PcmSpec(WORD bits, WORD channels, DWORD samplesPerSecond) {
    AudioTypeShape shape;
    shape.bitsPerSample = bits;
    shape.channels = channels;
    shape.samplesPerSecond = samplesPerSecond;
    return shape;
}

AudioTypeShape FloatSpec(WORD channels, DWORD samplesPerSecond) {
    AudioTypeShape shape = PcmSpec(32, channels, samplesPerSecond);
    shape.subtype = MEDIASUBTYPE_IEEE_FLOAT;
    shape.subFormat = MEDIASUBTYPE_IEEE_FLOAT;
    shape.tag = WAVE_FORMAT_IEEE_FLOAT;
    return shape;
}

// Leaves `subFormat` alone: with the tag overwritten, that field, which FloatSpec also sets, is
// what still tells float from PCM inside the block.
AudioTypeShape Extensible(AudioTypeShape shape, DWORD channelMask) {
    shape.extensible = true;
    shape.tag = WAVE_FORMAT_EXTENSIBLE;
    shape.channelMask = channelMask;
    return shape;
}

CMediaType MakeAudioType(const AudioTypeShape& shape) {
    WAVEFORMATEXTENSIBLE wave{};
    WAVEFORMATEX& header = wave.Format;
    header.wFormatTag = shape.tag;
    header.nChannels = shape.channels;
    header.nSamplesPerSec = shape.samplesPerSecond;
    header.wBitsPerSample = shape.bitsPerSample;
    header.nBlockAlign = shape.blockAlign != 0
                             ? shape.blockAlign
                             : static_cast<WORD>(shape.channels * (shape.bitsPerSample / 8));
    header.nAvgBytesPerSec = header.nBlockAlign * shape.samplesPerSecond;
    ULONG size = sizeof(WAVEFORMATEX);
    if (shape.extensible) {
        header.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        wave.Samples.wValidBitsPerSample =
            shape.validBits != 0 ? shape.validBits : shape.bitsPerSample;
        wave.dwChannelMask = shape.channelMask;
        wave.SubFormat = shape.subFormat;
        size = sizeof(WAVEFORMATEXTENSIBLE);
    }
    CMediaType type(&shape.major);
    type.SetSubtype(&shape.subtype);
    type.SetFormatType(&shape.formatType);
    type.SetSampleSize(header.nBlockAlign);
    type.SetTemporalCompression(FALSE);
    // Only the length is cut, the header's own claims stay: an 18-byte block missing 2 keeps 16, a
    // 40-byte one missing 22 keeps 18, and one missing 100 keeps 0 instead of wrapping round.
    const ULONG kept = shape.missingBytes < size ? size - shape.missingBytes : 0;
    std::vector<BYTE> block(sizeof(wave));
    std::memcpy(block.data(), &wave, sizeof(wave));
    type.SetFormat(block.data(), kept);
    return type;
}
