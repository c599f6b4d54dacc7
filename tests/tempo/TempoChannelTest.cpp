#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "TempoTestSignals.h"
#include "support/SignalAnalysis.h"
#include "tempo/TempoStretcher.h"

namespace {

struct ChannelCase {
    TempoSampleType type;
    std::vector<RatePhase> phases;
};

std::ostream& operator<<(std::ostream& out, const ChannelCase& c) {
    out << SampleTypeName(c.type);
    for (const RatePhase& phase : c.phases) {
        out << " " << phase.rate;
    }
    return out;
}

size_t TotalFrames(const std::vector<RatePhase>& phases) {
    size_t frames = 0;
    for (const RatePhase& phase : phases) {
        frames += phase.frames;
    }
    return frames;
}

// A broadband signal: a few dozen tones of random frequency and phase.
std::vector<double> ToneCluster(size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> hz(150.0, 4000.0);
    std::uniform_real_distribution<double> phase(0.0, 6.28);
    std::vector<double> values(frames, 0.0);
    for (int tone = 0; tone < 24; ++tone) {
        const std::vector<double> sine = Sine(hz(random), frames, 0.03, phase(random));
        for (size_t i = 0; i < frames; ++i) {
            values[i] += sine[i];
        }
    }
    return values;
}

class TempoChannelTest : public ::testing::TestWithParam<ChannelCase> {
protected:
    std::vector<unsigned char> Run(const std::vector<double>& interleaved, unsigned channels) {
        const ChannelCase& c = GetParam();
        CTempoStretcher stretcher;
        EXPECT_TRUE(stretcher.SetFormat({c.type, channels, 48000}));
        return RunStretcher(stretcher, Encode(c.type, interleaved), c.phases);
    }
};

// One offset for all channels: identical channels come out bit-identical.
TEST_P(TempoChannelTest, IdenticalChannelsStayIdentical) {
    const size_t frames = TotalFrames(GetParam().phases);
    const std::vector<double> signal = ToneCluster(frames, 7);
    const auto output = Run(Interleave({signal, signal}), 2);
    const size_t size = BytesPerSample(GetParam().type);
    ASSERT_GT(output.size(), 0U);
    size_t different = 0;
    for (size_t at = 0; at + 2 * size <= output.size(); at += 2 * size) {
        different += std::memcmp(&output[at], &output[at + size], size) != 0 ? 1U : 0U;
    }
    EXPECT_EQ(different, 0U);
}

// The stereo image stays: a delay between the channels keeps its correlation lag.
TEST_P(TempoChannelTest, DelayBetweenChannelsKeepsItsLag) {
    constexpr int kDelay = 24;
    const size_t frames = TotalFrames(GetParam().phases);
    const std::vector<double> signal = ToneCluster(frames + static_cast<size_t>(kDelay), 11);
    const auto delay = static_cast<std::ptrdiff_t>(kDelay);
    const std::vector<double> left(signal.begin() + delay, signal.end());
    const std::vector<double> right(signal.begin(), signal.end() - delay);
    const auto output = Decode(GetParam().type, Run(Interleave({left, right}), 2));
    EXPECT_EQ(CorrelationLag(Channel(output, 2, 0), Channel(output, 2, 1), 100), kDelay);
}

// Six channels of their own tones each keep their frequency. The tones share a period
// within the search range, as the parts of one sound do: with one offset for all channels,
// unrelated tones cannot all stay in phase at every join.
TEST_P(TempoChannelTest, SixChannelsKeepTheirFrequencies) {
    const double tones[] = {200.0, 300.0, 400.0, 500.0, 600.0, 700.0};
    const size_t frames = TotalFrames(GetParam().phases);
    std::vector<std::vector<double>> channels;
    for (const double hz : tones) {
        channels.push_back(Sine(hz, frames, 0.4));
    }
    const auto output = Decode(GetParam().type, Run(Interleave(channels), 6));
    for (size_t channel = 0; channel < 6; ++channel) {
        const std::vector<double> values = Channel(output, 6, channel);
        const SpectrumPeak peak = StrongestPeak(values, 2400, values.size() - 4800, kTestRate);
        EXPECT_NEAR(peak.frequency, tones[channel], 1.0) << "channel " << channel;
        EXPECT_GT(peak.otherPeaksDown, 30.0) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, TempoChannelTest,
    ::testing::Values(ChannelCase{TempoSampleType::Signed16, {{48000, 0.5}}},
                      ChannelCase{TempoSampleType::Float32, {{48000, 1.5}}},
                      ChannelCase{TempoSampleType::Signed24, {{72000, 3.0}}},
                      ChannelCase{TempoSampleType::Signed16,
                                  {{9600, 1.0}, {9600, 2.0}, {9600, 0.5}, {19200, 0.75}}}));

struct SwitchingCase {
    TempoSampleType type;
    size_t chunk;
};

std::ostream& operator<<(std::ostream& out, const SwitchingCase& c) {
    return out << SampleTypeName(c.type) << " in pushes of " << c.chunk;
}

class TempoSwitchingChannelTest : public ::testing::TestWithParam<SwitchingCase> {};

// Six harmonics of 110 Hz, one a channel, while the rate switches 1 -> 2 -> 0.5 -> 1 every
// 200 ms of output in a sink's rhythm: each channel keeps its frequency and stays a pure
// tone, as at a constant rate. A join that slips the phase (the hand-over back to 1.0
// included) puts other peaks within 30 dB, the higher channels first.
TEST_P(TempoSwitchingChannelTest, SixHarmonicsKeepTheirFrequencies) {
    const double tones[] = {220.0, 330.0, 440.0, 550.0, 660.0, 880.0};
    constexpr size_t kFrames = 96000;
    constexpr size_t kEdgeFrames = 4800;
    const SwitchingCase& c = GetParam();
    std::vector<std::vector<double>> channels;
    for (const double hz : tones) {
        channels.push_back(Sine(hz, kFrames, 0.5));
    }
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({c.type, 6, 48000}));
    const auto output =
        Decode(c.type, RunStretcherSwitching(stretcher, Encode(c.type, Interleave(channels)),
                                             {2.0, 0.5, 1.0}, 9600, c.chunk));
    const size_t frames = output.size() / 6;
    ASSERT_GT(frames, 2 * kEdgeFrames);
    for (size_t channel = 0; channel < 6; ++channel) {
        const SpectrumPeak peak = StrongestPeak(Channel(output, 6, channel), kEdgeFrames,
                                                frames - 2 * kEdgeFrames, kTestRate);
        EXPECT_NEAR(peak.frequency, tones[channel], 1.0) << "channel " << channel;
        EXPECT_GE(peak.otherPeaksDown, 30.0) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(SinkRhythms, TempoSwitchingChannelTest,
                         ::testing::Values(SwitchingCase{TempoSampleType::Signed16, 441},
                                           SwitchingCase{TempoSampleType::Signed16, 480},
                                           SwitchingCase{TempoSampleType::Float32, 1024},
                                           SwitchingCase{TempoSampleType::Signed24, 4800}));

} // namespace
