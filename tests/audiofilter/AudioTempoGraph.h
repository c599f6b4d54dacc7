#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AudioTypes.h"
#include "audiofilter/AudioTempo.h"
#include "support/PushGraphFixture.h"
#include "support/TestGraph.h"

// The streams of the tests: 16-bit stereo at 48 kHz, in input samples of 1,024 frames.
constexpr DWORD kTestRate = 48000;
constexpr long kFrameBytes = 4;
constexpr long kBlockFrames = 1024;

// Removes the filter's saved settings, so a new filter starts from the defaults.
void DeleteAudioTempoSettings();

// A new audio tempo filter, made as the module's factory makes it; null on failure. `object`,
// when given, receives the filter's object, owned through the answer.
Microsoft::WRL::ComPtr<IBaseFilter> NewAudioTempo(CAudioTempo** object = nullptr);

// Time of frame `frame` of a stream at the test rate, from `origin`.
REFERENCE_TIME TimeOfFrame(int64_t frame, REFERENCE_TIME origin = 0);

// Test source, audio tempo filter and test sink in the platform's filter graph manager.
class AudioTempoGraph : public PushGraphFixture {
protected:
    void SetUp() override;

    // Adds the three filters and connects source -> filter -> sink.
    void AddAndConnect();
    void SetRate(double rate);

    // Delivers input blocks [first, first + count) of kBlockFrames each, the first frame of
    // block 0 at `origin`.
    void DeliverBlocks(int first, int count, REFERENCE_TIME origin = 0);

    // Output frames the sink received.
    int64_t ReceivedFrames() const;
    // Every received sample starts where the one before it stopped, the first at
    // `firstStart`, and lasts as long as its frames play.
    void ExpectContiguous(REFERENCE_TIME firstStart) const;

    CMediaType m_type = MakeAudioType(PcmSpec(16, 2, kTestRate));
    Microsoft::WRL::ComPtr<IBaseFilter> m_filter;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_control;
    CAudioTempo* m_tempo = nullptr; // owned through m_filter
};
