/*
 * Checks how many frames come out, whatever they sound like. Each case is a list of rate phases:
 * the test adds up their input frames, makes a stereo tone of just that length, streams it with
 * RunStretcher and compares the output length with the sum of frames / rate. The stretcher's own
 * counts are then held against the bytes really pulled and against the same sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/TempoStretcher.h"

namespace {

struct LengthCase {
    const char* name;
    std::vector<RatePhase> phases;
    size_t chunk;
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c) {
    return out << c.name;
}

class TempoLengthTest : public ::testing::TestWithParam<LengthCase> {};

// After the end of stream the output holds round(N / rate) frames, summed over the rate
// phases without rounding each: within one frame, whatever the rates and push sizes.
TEST_P(TempoLengthTest, OutputLengthFollowsTheRates) {
    const LengthCase& c = GetParam();
    size_t frames = 0;
    for (const RatePhase& phase : c.phases) {
        frames += phase.frames;
    }
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({TempoSampleType::Signed16, 2, 48000}));
    const auto input =
        Encode(TempoSampleType::Signed16, Interleave({Sine(440.0, frames), Sine(660.0, frames)}));
    const auto output = RunStretcher(stretcher, input, c.phases, c.chunk);
    const double ideal = IdealOutputFrames(c.phases);
    // A stereo 16-bit frame is 4 bytes. For OddRates the phases map to 7697.69 + 11312.86 +
    // 1516.06 + 12011 = 32537.61 frames, so 32537 to 32539 pass.
    EXPECT_NEAR(static_cast<double>(output.size() / 4), std::round(ideal), 1.0);
    EXPECT_EQ(stretcher.OutputFrames(), static_cast<int64_t>(output.size() / 4));
    // This count is not rounded, so the tolerance only has to cover floating-point error in the
    // sum.
    EXPECT_NEAR(stretcher.IdealOutputFrames(), ideal, 1e-6);
}

// The push sizes matter too: ShorterThanAWindow arrives in a single push, as 300 is less than 441,
// and the first of the ManyShortPhases ends in a push of one frame, as 301 is 6 * 50 + 1.
INSTANTIATE_TEST_SUITE_P(
    Rates, TempoLengthTest,
    ::testing::Values(
        LengthCase{"Half", {{48001, 0.5}}, 441}, LengthCase{"ThreeQuarters", {{48001, 0.75}}, 441},
        LengthCase{"OneAndHalf", {{48001, 1.5}}, 1000}, LengthCase{"Double", {{48001, 2.0}}, 7},
        LengthCase{"Triple", {{48001, 3.0}}, 441}, LengthCase{"Quarter", {{12345, 0.25}}, 441},
        LengthCase{"Four", {{48001, 4.0}}, 441}, LengthCase{"Identity", {{48001, 1.0}}, 441},
        LengthCase{"SilentSlow", {{48001, 0.1}}, 441},
        LengthCase{"SilentFast", {{48001, 7.0}}, 441}, LengthCase{"Slowest", {{4801, 0.01}}, 441},
        LengthCase{"Fastest", {{48001, 10.0}}, 441},
        LengthCase{"ShorterThanAWindow", {{300, 2.0}}, 441},
        LengthCase{"Switching",
                   {{9600, 1.0}, {9600, 2.0}, {9600, 0.5}, {9600, 1.0}, {9600, 2.0}, {9600, 0.5}},
                   441},
        LengthCase{"OddRates", {{10007, 1.3}, {7919, 0.7}, {5003, 3.3}, {12011, 1.0}}, 97},
        LengthCase{
            "IntoAndOutOfSilence", {{9600, 1.5}, {9600, 0.1}, {9600, 1.0}, {9600, 6.0}}, 441},
        LengthCase{"ManyShortPhases",
                   {{301, 1.7},
                    {299, 0.6},
                    {307, 1.0},
                    {293, 2.5},
                    {311, 0.9},
                    {289, 1.1},
                    {313, 3.7},
                    {283, 0.3}},
                   50}));

} // namespace
