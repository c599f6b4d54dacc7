#include "AudioTypes.h"

#include <cstring>
#include <vector>

AudioTypeSpec PcmSpec(WORD bits, WORD channels, DWORD samplesPerSecond) {
    AudioTypeSpec spec;
    spec.bitsPerSample = bits;
    spec.channels = channels;
    spec.samplesPerSecond = samplesPerSecond;
    return spec;
}

AudioTypeSpec FloatSpec(WORD channels, DWORD samplesPerSecond) {
    AudioTypeSpec spec = PcmSpec(32, channels, samplesPerSecond);
    spec.subtype = MEDIASUBTYPE_IEEE_FLOAT;
    spec.subFormat = MEDIASUBTYPE_IEEE_FLOAT;
    spec.tag = WAVE_FORMAT_IEEE_FLOAT;
    return spec;
}

AudioTypeSpec Extensible(AudioTypeSpec spec, DWORD channelMask) {
    spec.extensible = true;
    spec.tag = WAVE_FORMAT_EXTENSIBLE;
    spec.channelMask = channelMask;
    return spec;
}

CMediaType MakeAudioType(const AudioTypeSpec& spec) {
    WAVEFORMATEXTENSIBLE wave{};
    WAVEFORMATEX& header = wave.Format;
    header.wFormatTag = spec.tag;
    header.nChannels = spec.channels;
    header.nSamplesPerSec = spec.samplesPerSecond;
    header.wBitsPerSample = spec.bitsPerSample;
    header.nBlockAlign = spec.blockAlign != 0
                             ? spec.blockAlign
                             : static_cast<WORD>(spec.channels * (spec.bitsPerSample / 8));
    header.nAvgBytesPerSec = header.nBlockAlign * spec.samplesPerSecond;
    ULONG size = sizeof(WAVEFORMATEX);
    if (spec.extensible) {
        header.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        wave.Samples.wValidBitsPerSample =
            spec.validBits != 0 ? spec.validBits : spec.bitsPerSample;
        wave.dwChannelMask = spec.channelMask;
        wave.SubFormat = spec.subFormat;
        size = sizeof(WAVEFORMATEXTENSIBLE);
    }
    CMediaType type(&spec.major);
    type.SetSubtype(&spec.subtype);
    type.SetFormatType(&spec.formatType);
    type.SetSampleSize(header.nBlockAlign);
    type.SetTemporalCompression(FALSE);
    const ULONG kept = spec.missingBytes < size ? size - spec.missingBytes : 0;
    std::vector<BYTE> block(sizeof(wave));
    std::memcpy(block.data(), &wave, sizeof(wave));
    type.SetFormat(block.data(), kept);
    return type;
}
