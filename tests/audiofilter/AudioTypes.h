#pragma once
#include <windows.h>
#include <mmreg.h>
#include <uuids.h>

#include "baseclasses/MediaType.h"

// What an audio media type of the tests says. The block is a WAVEFORMATEX, or a
// WAVEFORMATEXTENSIBLE when `extensible`; blockAlign 0 means channels x bits / 8, and
// `missingBytes` cuts the block short of what its header claims.
struct AudioTypeShape {
    GUID major = MEDIATYPE_Audio;
    GUID subtype = MEDIASUBTYPE_PCM;
    GUID formatType = FORMAT_WaveFormatEx;
    WORD tag = WAVE_FORMAT_PCM;
    WORD channels = 2;
    DWORD samplesPerSecond = 48000;
    WORD bitsPerSample = 16;
    WORD blockAlign = 0;
    bool extensible = false;
    GUID subFormat = MEDIASUBTYPE_PCM;
    WORD validBits = 0; // 0: the container's bits
    DWORD channelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    ULONG missingBytes = 0;
};

AudioTypeShape PcmSpec(WORD bits, WORD channels, DWORD samplesPerSecond);
AudioTypeShape FloatSpec(WORD channels, DWORD samplesPerSecond);
// The same layout in a WAVEFORMATEXTENSIBLE block.
AudioTypeShape Extensible(AudioTypeShape shape, DWORD channelMask);

CMediaType MakeAudioType(const AudioTypeShape& shape);
