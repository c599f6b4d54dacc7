/*
 * Plays clips of two and six channels through the tempo filter and checks that the channels stay
 * aligned with each other: equal channels stay equal, a delayed one keeps its delay, and six tones
 * stay in their own channels. The tests get their output from Run, which turns the rate parameter
 * into either one fixed rate or the switching schedule. Googletest makes a new fixture for each
 * case, so no graph or filter state passes from one case to the next.
 */
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "GraphTestNames.h"
#include "TempoFileGraph.h"
#include "support/SignalAnalysis.h"

namespace {

// A rate of 0 stands for the switching schedule. It cannot clash with a real rate, since the
// output length is the input length divided by the rate.
constexpr double kSwitching = 0.0;
constexpr int kMaxLag = 96;
// Frames left out at each end of the output. The tests first assert more than twice this many,
// because the unsigned Frames() - 2 * kEdgeFrames would otherwise wrap around.
constexpr size_t kEdgeFrames = 4800;

// ("S16Stereo", 0.5) gives "S16StereoAt0_5", and ("", 0.0) gives "Switching".
std::string CaseName(const char* clip, double rate) {
    return std::string(clip) + (rate == kSwitching ? "Switching" : "At" + RateName(rate));
}

class ChannelGraphTest : public TempoFileGraph {
protected:
    CapturedSound Run(const wchar_t* clip, double rate) {
        return rate == kSwitching ? StretchSwitching(clip, SwitchingEvery200Ms())
                                  : Stretch(clip, rate);
    }
};

using IdenticalCase = std::tuple<SoundClip, double>;

class IdenticalChannelsGraphTest : public ChannelGraphTest,
                                   public testing::WithParamInterface<IdenticalCase> {};

// One offset for all channels: identical left and right come out bit-identical.
TEST_P(IdenticalChannelsGraphTest, StayBitIdentical) {
    const auto& [clip, rate] = GetParam();
    const CapturedSound out = Run(clip.file, rate);
    // The loop below compares only the first two samples of a frame, so it covers the whole frame
    // only with two channels.
    ASSERT_EQ(2U, out.layout.channels);
    ASSERT_GT(out.Frames(), 0U);
    const size_t sampleBytes = out.layout.bitsPerSample / 8;
    size_t different = 0;
    for (size_t at = 0; at + out.layout.FrameBytes() <= out.data.size();
         at += out.layout.FrameBytes()) {
        // Compares the raw bytes, not decoded values, so a difference in the lowest bit counts
        // too. The comparison adds 0 or 1 per frame.
        different += std::memcmp(&out.data[at], &out.data[at + sampleBytes], sampleBytes) != 0;
    }
    EXPECT_EQ(0U, different) << "of " << out.Frames() << " frames";
}

// Chooses by the clip's test name, so a new stereo clip is only picked up when its name contains
// "Stereo". Googletest calls this when it registers the cases, after static initialisation, so
// kToneClips from another source file is already built.
std::vector<SoundClip> StereoToneClips() {
    std::vector<SoundClip> stereo;
    for (const SoundClip& clip : kToneClips) {
        if (std::string(clip.name).find("Stereo") != std::string::npos) {
            stereo.push_back(clip);
        }
    }
    return stereo;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, IdenticalChannelsGraphTest,
                         testing::Combine(testing::ValuesIn(StereoToneClips()),
                                          testing::Values(0.5, 1.5, 3.0, kSwitching)),
                         [](const testing::TestParamInfo<IdenticalCase>& testCase) {
                             return CaseName(std::get<0>(testCase.param).name,
                                             std::get<1>(testCase.param));
                         });

class ChannelRateGraphTest : public ChannelGraphTest, public testing::WithParamInterface<double> {};

// The stereo image stays: the right channel still lags the left by the input's delay.
TEST_P(ChannelRateGraphTest, DelayKeepsItsLag) {
    const FileSound in = ReadTestSound(L"delay-s16-stereo.wav");
    const int inputLag = CorrelationLag(DecodeChannel(in.layout, in.data, 0),
                                        DecodeChannel(in.layout, in.data, 1), kMaxLag);
    // Pins the lag of the clip itself; otherwise a clip without any delay would pass by comparing
    // 0 with 0.
    ASSERT_EQ(24, inputLag);
    const CapturedSound out = Run(L"delay-s16-stereo.wav", GetParam());
    ASSERT_GT(out.Frames(), 0U);
    EXPECT_EQ(inputLag, CorrelationLag(out.Channel(0), out.Channel(1), kMaxLag));
}

INSTANTIATE_TEST_SUITE_P(Rates, ChannelRateGraphTest,
                         testing::Values(0.5, 0.75, 1.5, 2.0, 3.0, kSwitching),
                         [](const testing::TestParamInfo<double>& testCase) {
                             return CaseName("", testCase.param);
                         });

class SixChannelsGraphTest : public ChannelGraphTest, public testing::WithParamInterface<double> {};

// Each of six channels keeps its own frequency (harmonics of one sound: with one offset for
// all channels, tones without a common period cannot all stay in phase at every join).
TEST_P(SixChannelsGraphTest, KeepTheirFrequencies) {
    // Indexed by channel. All are multiples of 110 Hz and lie at least 110 Hz apart, so swapped
    // channels miss the 1 Hz tolerance.
    const double frequencies[] = {220.0, 330.0, 440.0, 550.0, 660.0, 880.0};
    const CapturedSound out = Run(L"six-s16.wav", GetParam());
    ASSERT_EQ(6U, out.layout.channels);
    ASSERT_GT(out.Frames(), 2 * kEdgeFrames);
    for (unsigned channel = 0; channel < 6; ++channel) {
        const SpectrumPeak peak =
            StrongestPeak(out.Channel(channel), kEdgeFrames, out.Frames() - 2 * kEdgeFrames,
                          out.layout.samplesPerSecond);
        EXPECT_NEAR(frequencies[channel], peak.frequency, 1.0) << "channel " << channel;
        EXPECT_GE(peak.otherPeaksDown, 30.0) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SixChannelsGraphTest,
                         testing::Values(0.5, 0.75, 1.5, 2.0, 3.0, kSwitching),
                         [](const testing::TestParamInfo<double>& testCase) {
                             return CaseName("", testCase.param);
                         });

} // namespace
