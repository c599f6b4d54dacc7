/*
 * Runs steady tones through the stretcher at fixed and changing rates and looks for jumps in the
 * output. Two different channels are encoded, stretched under the case's rate phases and decoded.
 * Each output channel's largest sample-to-sample step is then held against that of the same
 * channel in the input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TempoTestSignals.h"
#include "support/SignalAnalysis.h"
#include "tempo/TempoStretcher.h"

namespace {

struct ClickCase {
    // The name is only printed, so two cases can share one and the sample type tells them apart.
    const char* name;
    TempoSampleType type;
    std::vector<RatePhase> phases;
};

std::ostream& operator<<(std::ostream& out, const ClickCase& c) {
    return out << c.name << " " << SampleTypeName(c.type);
}

class TempoClickTest : public ::testing::TestWithParam<ClickCase> {};

// Joins leave no click: the largest step between neighbouring output samples is at most
// 1.1 times the input's, also while the rate switches.
TEST_P(TempoClickTest, NoStepLargerThanTheInputs) {
    const ClickCase& c = GetParam();
    // Phase lengths count input frames, so their sum is the length of tone needed.
    size_t frames = 0;
    for (const RatePhase& phase : c.phases) {
        frames += phase.frames;
    }
    // The amplitudes 0.4 and 0.1 add up to at most 0.5, so the integer types never clip the sum.
    std::vector<double> tone = Sine(440.0, frames, 0.4);
    const std::vector<double> upper = Sine(1320.0, frames, 0.1, 0.3);
    for (size_t i = 0; i < frames; ++i) {
        tone[i] += upper[i];
    }
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({c.type, 2, 48000}));
    const auto input = Encode(c.type, Interleave({tone, Sine(550.0, frames, 0.5)}));
    const auto output = Decode(c.type, RunStretcher(stretcher, input, c.phases));
    // The input is measured after the same encoding and decoding, so rounding to the sample type
    // affects both sides of the comparison.
    const auto in = Decode(c.type, input);
    for (size_t channel = 0; channel < 2; ++channel) {
        // Channels are measured apart because neighbours in interleaved data belong to different
        // tones. The 550 Hz tone steps by at most about 0.036, which puts its limit near 0.040.
        EXPECT_LE(LargestStep(Channel(output, 2, channel)),
                  1.1 * LargestStep(Channel(in, 2, channel)))
            << "channel " << channel;
    }
}

// 200 ms phases, 1 -> 2 -> 0.5 and again.
const std::vector<RatePhase> kSwitching = {{9600, 1.0}, {9600, 2.0}, {9600, 0.5},
                                           {9600, 1.0}, {9600, 2.0}, {9600, 0.5},
                                           {9600, 1.0}, {9600, 2.0}, {9600, 0.5}};

INSTANTIATE_TEST_SUITE_P(
    Rates, TempoClickTest,
    ::testing::Values(ClickCase{"Half", TempoSampleType::Signed16, {{48000, 0.5}}},
                      ClickCase{"OneAndHalf", TempoSampleType::Signed16, {{48000, 1.5}}},
                      ClickCase{"Triple", TempoSampleType::Float32, {{48000, 3.0}}},
                      ClickCase{"Quarter", TempoSampleType::Signed24, {{24000, 0.25}}},
                      ClickCase{"Four", TempoSampleType::Signed32, {{96000, 4.0}}},
                      ClickCase{"Switching", TempoSampleType::Signed16, kSwitching},
                      ClickCase{"Switching", TempoSampleType::Float32, kSwitching},
                      ClickCase{
                          "IntoSilenceAndBack",
                          TempoSampleType::Signed16,
                          {{9600, 1.5}, {9600, 0.1}, {9600, 1.0}, {9600, 5.0}, {9600, 0.7}}}));

} // namespace
