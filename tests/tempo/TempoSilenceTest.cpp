/*
 * Checks where the output must be exact silence and where sound must return. The parameterised
 * test feeds silence, or a loud tone at rates outside the pitch range, and compares the whole
 * output with bytes from SilentSamples. The other test puts a silent phase between two audible
 * ones and uses the rate map to find where each begins in the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/SampleConversion.h"
#include "tempo/TempoStretcher.h"

namespace {

struct SilenceCase {
    TempoSampleType type;
    std::vector<RatePhase> phases;
    // True feeds a tone, which only suits cases whose phases are all outside the pitch range,
    // since the whole output must be silent.
    bool toneIn;
};

std::ostream& operator<<(std::ostream& out, const SilenceCase& c) {
    out << SampleTypeName(c.type) << (c.toneIn ? " tone" : " silence");
    for (const RatePhase& phase : c.phases) {
        out << " " << phase.rate;
    }
    return out;
}

class TempoSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

// Silence stays exact silence at every rate, and outside the pitch range (0.25 to 4) any
// input becomes exact silence, round(N / rate) frames of it.
TEST_P(TempoSilenceTest, OutputIsExactSilenceOfTheRightLength) {
    const SilenceCase& c = GetParam();
    size_t frames = 0;
    for (const RatePhase& phase : c.phases) {
        frames += phase.frames;
    }
    const std::vector<double> signal =
        c.toneIn ? Sine(440.0, frames, 0.8) : std::vector<double>(frames, 0.0);
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({c.type, 2, 48000}));
    const auto output =
        RunStretcher(stretcher, Encode(c.type, Interleave({signal, signal})), c.phases);
    const size_t frameBytes = 2 * BytesPerSample(c.type);
    EXPECT_NEAR(static_cast<double>(output.size() / frameBytes),
                std::round(IdealOutputFrames(c.phases)), 1.0);
    std::vector<unsigned char> silent(output.size());
    // Filled by type because silence is not zero bytes everywhere: Unsigned8 has its middle at
    // 128. The count is in samples, not frames.
    SilentSamples(c.type, silent.data(), silent.size() / BytesPerSample(c.type));
    EXPECT_TRUE(output == silent);
}

// The silent inputs include the edges 0.25 and 4.0, while the tones include 0.249 and 4.01, just
// beyond them.
INSTANTIATE_TEST_SUITE_P(
    Rates, TempoSilenceTest,
    ::testing::Values(
        SilenceCase{TempoSampleType::Unsigned8, {{48000, 0.5}}, false},
        SilenceCase{TempoSampleType::Signed16, {{48000, 3.0}}, false},
        SilenceCase{
            TempoSampleType::Signed24, {{9600, 1.0}, {9600, 2.0}, {9600, 0.5}, {9600, 0.1}}, false},
        SilenceCase{TempoSampleType::Float32, {{48000, 0.25}}, false},
        SilenceCase{TempoSampleType::Signed32, {{48000, 4.0}}, false},
        SilenceCase{TempoSampleType::Signed16, {{4800, 0.01}}, true},
        SilenceCase{TempoSampleType::Unsigned8, {{48000, 0.2}}, true},
        SilenceCase{TempoSampleType::Float32, {{48000, 4.01}}, true},
        SilenceCase{TempoSampleType::Signed24, {{48000, 10.0}}, true},
        SilenceCase{TempoSampleType::Signed16, {{48000, 0.249}, {48000, 6.0}}, true}));

// Between stretched phases, a phase outside the range is silent once the fade out of the
// previous one is over, and sound comes back after it.
TEST(TempoSilenceBetween, SilentPhaseFadesOutAndBackIn) {
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({TempoSampleType::Float32, 1, 48000}));
    const auto input = Encode(TempoSampleType::Float32, Sine(440.0, 28800, 0.5));
    const auto output =
        Decode(TempoSampleType::Float32,
               RunStretcher(stretcher, input, {{9600, 2.0}, {9600, 0.1}, {9600, 1.5}}));
    // The first phase gives 9600 / 2.0 = 4800 frames and the second 9600 / 0.1 = 96000. The
    // overlap is left out because the first phase's tone may still be fading there.
    const size_t silentFrom = 4800 + static_cast<size_t>(stretcher.OverlapFrames(0.1));
    const size_t silentTo = 4800 + 96000;
    // The last phase adds about 6400 frames, so this holds with room to spare and keeps both loops
    // inside the output.
    ASSERT_GT(output.size(), silentTo + 4800);
    double loudest = 0.0;
    for (size_t i = silentFrom; i < silentTo; ++i) {
        loudest = std::max(loudest, std::fabs(output[i]));
    }
    EXPECT_EQ(loudest, 0.0);
    double after = 0.0;
    // Starts 1000 frames into the last phase to let the sound come back in. The 3000 frames looked
    // at hold about 27 periods of 440 Hz, enough to meet a peak close to the amplitude of 0.5.
    for (size_t i = silentTo + 1000; i < silentTo + 4000; ++i) {
        after = std::max(after, std::fabs(output[i]));
    }
    EXPECT_GT(after, 0.45);
}

} // namespace
