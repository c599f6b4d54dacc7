/*
 * Stretches each tone clip at a fixed rate and looks at the spectrum of each output channel. The
 * strongest peak must lie at the tone's frequency, and the other peaks must be far weaker, which
 * catches both a shifted pitch and added tones.
 */
#include <string>
#include <tuple>

#include "GraphTestNames.h"
#include "TempoFileGraph.h"
#include "support/SignalAnalysis.h"

namespace {

// The first and last output window are left out of the spectrum.
constexpr size_t kEdgeFrames = 4800;
constexpr double kPitchToleranceHz = 1.0;
// 30 dB down is about 1/32 of the main peak's amplitude.
constexpr double kOtherPeaksDownDb = 30.0;

using PitchCase = std::tuple<SoundClip, double>;

class PitchGraphTest : public TempoFileGraph, public testing::WithParamInterface<PitchCase> {};

// The tone keeps its pitch at every rate, in every channel, with no other tone near it.
TEST_P(PitchGraphTest, ToneKeepsItsFrequency) {
    const auto& [clip, rate] = GetParam();
    const CapturedSound out = Stretch(clip.file, rate);
    // Makes sure something is left between the edges; the unsigned length passed below would wrap
    // around on a shorter output.
    ASSERT_GT(out.Frames(), 2 * kEdgeFrames);
    for (unsigned channel = 0; channel < out.layout.channels; ++channel) {
        // Starts after the first edge and takes a length, not an end position, hence the edge is
        // subtracted twice.
        const SpectrumPeak peak =
            StrongestPeak(out.Channel(channel), kEdgeFrames, out.Frames() - 2 * kEdgeFrames,
                          out.layout.samplesPerSecond);
        EXPECT_NEAR(kToneHz, peak.frequency, kPitchToleranceHz) << "channel " << channel;
        EXPECT_GE(peak.otherPeaksDown, kOtherPeaksDownDb) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, PitchGraphTest,
                         testing::Combine(testing::ValuesIn(kToneClips),
                                          testing::Values(0.5, 0.75, 1.5, 2.0, 3.0)),
                         [](const testing::TestParamInfo<PitchCase>& testCase) {
                             return std::string(std::get<0>(testCase.param).name) + "At" +
                                    RateName(std::get<1>(testCase.param));
                         });

} // namespace
