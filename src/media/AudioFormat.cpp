/*
 * Decides whether a media type describes PCM or float audio in a supported layout, and copies that
 * layout into an AudioFormat. The header is read field by field from the format block, the sample
 * kind is taken from its tag or extensible sub-format, and the subtype must name the same kind.
 * The output is written only after every check has passed, so a refused type leaves it untouched.
 */
#include "media/AudioFormat.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstddef>

#include "media/FormatBlock.h"

namespace {

// The fixed part of WAVEFORMATEX, cbSize included, and the extensible part after it.
constexpr ULONG kWaveFormatExBytes = 18;
// The same fields without the two-byte cbSize.
constexpr ULONG kPcmWaveFormatBytes = 16;
// Two bytes of sample information, a four-byte channel mask and the 16-byte sub-format GUID.
constexpr WORD kExtensibleExtraBytes = 22;
constexpr size_t kSubFormatOffset = offsetof(WAVEFORMATEXTENSIBLE, SubFormat);
// Samples is a union, so its offset is also that of the valid bit count.
constexpr size_t kValidBitsOffset = offsetof(WAVEFORMATEXTENSIBLE, Samples);
static_assert(kSubFormatOffset == 24, "SubFormat moved in WAVEFORMATEXTENSIBLE");

struct WaveHeader {
    WORD tag;
    WORD channels;
    DWORD samplesPerSecond;
    WORD blockAlign;
    WORD bitsPerSample;
    WORD extraBytes;
};

bool ReadWaveHeader(const FormatBlock& block, WaveHeader* header) {
    if (!block.Read(offsetof(WAVEFORMATEX, wFormatTag), &header->tag) ||
        !block.Read(offsetof(WAVEFORMATEX, nChannels), &header->channels) ||
        !block.Read(offsetof(WAVEFORMATEX, nSamplesPerSec), &header->samplesPerSecond) ||
        !block.Read(offsetof(WAVEFORMATEX, nBlockAlign), &header->blockAlign) ||
        !block.Read(offsetof(WAVEFORMATEX, wBitsPerSample), &header->bitsPerSample)) {
        return false;
    }
    header->extraBytes = 0;
    // A plain PCM block may stop before cbSize; any other block must say how long it is, and
    // hold what it says.
    if (block.Size() < kWaveFormatExBytes) {
        // A 16-byte PCM block passes with extraBytes 0; a float or extensible block that short is
        // refused.
        return header->tag == WAVE_FORMAT_PCM && block.Size() >= kPcmWaveFormatBytes;
    }
    // With cbSize 22, for example, the block must hold 18 + 22 = 40 bytes.
    return block.Read(offsetof(WAVEFORMATEX, cbSize), &header->extraBytes) &&
           block.Holds(kWaveFormatExBytes, header->extraBytes);
}

// The sample kind a tag or sub-format names, and the subtype that goes with it. The
// extensible sub-formats KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT carry the same GUIDs as
// MEDIASUBTYPE_PCM and MEDIASUBTYPE_IEEE_FLOAT.
bool KindOfTag(WORD tag, AudioSampleKind* kind) {
    if (tag == WAVE_FORMAT_PCM) {
        *kind = AudioSampleKind::Pcm;
        return true;
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT) {
        *kind = AudioSampleKind::Float;
        return true;
    }
    return false;
}

bool KindOfGuid(const GUID& guid, AudioSampleKind* kind) {
    if (guid == MEDIASUBTYPE_PCM) {
        *kind = AudioSampleKind::Pcm;
        return true;
    }
    if (guid == MEDIASUBTYPE_IEEE_FLOAT) {
        *kind = AudioSampleKind::Float;
        return true;
    }
    return false;
}

bool ReadSampleKind(const FormatBlock& block, const WaveHeader& header, AudioSampleKind* kind) {
    if (header.tag != WAVE_FORMAT_EXTENSIBLE) {
        return KindOfTag(header.tag, kind);
    }
    GUID subFormat{};
    WORD validBits = 0;
    // A cbSize above 22 is accepted; the bytes after the sub-format are not looked at.
    if (header.extraBytes < kExtensibleExtraBytes || !block.Read(kSubFormatOffset, &subFormat) ||
        !block.Read(kValidBitsOffset, &validBits)) {
        return false;
    }
    // Valid bits may be fewer than the container's: 24 in 32 passes, 0 or 33 in 32 does not. The
    // count is only checked, not handed on.
    return KindOfGuid(subFormat, kind) && validBits >= 1 && validBits <= header.bitsPerSample;
}

bool BitsFitKind(AudioSampleKind kind, WORD bits) {
    if (kind == AudioSampleKind::Float) {
        return bits == 32;
    }
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

HRESULT ReadAudioFormat(const AM_MEDIA_TYPE& type, AudioFormat* format) {
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const FormatBlock block(type);
    WaveHeader header{};
    AudioSampleKind kind = AudioSampleKind::Pcm;
    AudioSampleKind subtypeKind = AudioSampleKind::Pcm;
    // The order matters: ReadSampleKind relies on the tag and extraBytes that ReadWaveHeader has
    // filled in.
    if (!ReadWaveHeader(block, &header) || !ReadSampleKind(block, header, &kind) ||
        !KindOfGuid(type.subtype, &subtypeKind) || subtypeKind != kind) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // BitsFitKind admits only whole-byte sizes, so the division by 8 is exact: stereo at 24 bits
    // needs a blockAlign of 2 * 3 = 6.
    if (!BitsFitKind(kind, header.bitsPerSample) || header.channels < kAudioMinChannels ||
        header.channels > kAudioMaxChannels ||
        header.samplesPerSecond < kAudioMinSamplesPerSecond ||
        header.samplesPerSecond > kAudioMaxSamplesPerSecond ||
        header.blockAlign != header.channels * (header.bitsPerSample / 8)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    format->kind = kind;
    format->channels = header.channels;
    format->samplesPerSecond = header.samplesPerSecond;
    format->bitsPerSample = header.bitsPerSample;
    format->blockAlign = header.blockAlign;
    return S_OK;
}
