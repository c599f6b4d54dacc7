/*
 * Checks that a change of tempo leaves the pitch of a tone alone. Each case encodes two seconds of
 * a mono 440 Hz sine, stretches it at one rate, decodes the result and analyses a part from inside
 * the output. The strongest peak there must still be at 440 Hz and stand clear of the others, so
 * both a shifted tone and added ones fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TempoTestSignals.h"
#include "support/SignalAnalysis.h"
#include "tempo/TempoStretcher.h"

namespace {

struct PitchCase {
    TempoSampleType type;
    double rate;
    // Cases that leave this out run at 48000.
    unsigned samplesPerSecond = 48000;
};

std::ostream& operator<<(std::ostream& out, const PitchCase& c) {
    return out << SampleTypeName(c.type) << " " << c.samplesPerSecond << " Hz at " << c.rate;
}

class TempoPitchTest : public ::testing::TestWithParam<PitchCase> {};

// A 440 Hz tone keeps its pitch within 1 Hz and stays a pure tone: nothing else within
// 30 dB of it, after the first window.
TEST_P(TempoPitchTest, ToneKeepsItsFrequency) {
    const PitchCase c = GetParam();
    const double samplesPerSecond = c.samplesPerSecond;
    const auto frames = static_cast<size_t>(2.0 * samplesPerSecond);
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({c.type, 1, c.samplesPerSecond}));
    const auto input = Encode(c.type, Sine(440.0, frames, 0.5, 0.0, samplesPerSecond));
    const auto output = Decode(c.type, RunStretcher(stretcher, input, {{frames, c.rate}}));

    // 50 ms, which is 2400 frames at 48000 Hz.
    const auto skip = static_cast<size_t>(0.05 * samplesPerSecond);
    // Takes at most one second and leaves `skip` frames out at both ends. At 48000 Hz and rate
    // 3.0, 96000 frames become 32000, so 27200 are analysed; at 0.5 the limit of 48000 applies.
    // The output must be longer than 2 * skip, or the unsigned subtraction wraps.
    const size_t count = std::min(frames / 2, output.size() - 2 * skip);
    const SpectrumPeak peak = StrongestPeak(output, skip, count, samplesPerSecond);
    EXPECT_NEAR(peak.frequency, 440.0, 1.0);
    EXPECT_GT(peak.otherPeaksDown, 30.0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, TempoPitchTest,
                         ::testing::Values(PitchCase{TempoSampleType::Signed16, 0.5},
                                           PitchCase{TempoSampleType::Signed16, 0.75},
                                           PitchCase{TempoSampleType::Signed16, 1.5},
                                           PitchCase{TempoSampleType::Signed16, 2.0},
                                           PitchCase{TempoSampleType::Signed16, 3.0},
                                           PitchCase{TempoSampleType::Float32, 0.5},
                                           PitchCase{TempoSampleType::Float32, 3.0},
                                           PitchCase{TempoSampleType::Unsigned8, 1.5},
                                           PitchCase{TempoSampleType::Signed24, 0.75},
                                           PitchCase{TempoSampleType::Signed32, 2.0},
                                           PitchCase{TempoSampleType::Signed16, 1.5, 8000},
                                           PitchCase{TempoSampleType::Float32, 0.75, 192000}));

} // namespace
