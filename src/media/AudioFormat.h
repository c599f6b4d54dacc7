#pragma once
#include <windows.h>
#include <strmif.h>

// The uncompressed audio layouts the audio filter takes: PCM of 8, 16, 24 or 32 bits and
// 32-bit IEEE float, interleaved, as a WAVEFORMATEX or WAVEFORMATEXTENSIBLE block.
enum class AudioSampleKind { Pcm, Float };

struct AudioFormat {
    AudioSampleKind kind = AudioSampleKind::Pcm;
    WORD channels = 0;
    DWORD samplesPerSecond = 0;
    // Container bits of one sample; a frame is channels x bitsPerSample / 8 bytes.
    WORD bitsPerSample = 0;
    WORD blockAlign = 0;
};

constexpr WORD kAudioMinChannels = 1;
constexpr WORD kAudioMaxChannels = 8;
constexpr DWORD kAudioMinSamplesPerSecond = 8000;
constexpr DWORD kAudioMaxSamplesPerSecond = 192000;

// Reads an audio media type through the bounds-checked format reader. S_OK with `format`
// filled for MEDIATYPE_Audio, FORMAT_WaveFormatEx, a PCM or float subtype that agrees with
// the block, 1..8 channels, 8,000..192,000 Hz and a block align of channels x bits / 8;
// VFW_E_TYPE_NOT_ACCEPTED for anything else, a block shorter than it claims included.
HRESULT ReadAudioFormat(const AM_MEDIA_TYPE& type, AudioFormat* format);
