#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/TempoStretcher.h"

namespace {

// 100 ms tone bursts every 400 ms of input, in silence.
constexpr size_t kBurstPeriod = 19200;
constexpr size_t kBurstLength = 4800;

std::vector<double> Bursts(size_t frames) {
    const std::vector<double> tone = Sine(1000.0, frames, 0.5);
    std::vector<double> values(frames, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        if (i % kBurstPeriod < kBurstLength) {
            values[i] = tone[i];
        }
    }
    return values;
}

// Where the rate map sends input frame `frame`, and the rate there.
struct Mapped {
    double frame;
    double rate;
};

Mapped MapInput(const std::vector<RatePhase>& phases, size_t frame) {
    double output = 0.0;
    for (const RatePhase& phase : phases) {
        if (frame < phase.frames) {
            return {output + static_cast<double>(frame) / phase.rate, phase.rate};
        }
        output += static_cast<double>(phase.frames) / phase.rate;
        frame -= phase.frames;
    }
    return {output, phases.back().rate};
}

struct AlignmentCase {
    const char* name;
    std::vector<RatePhase> phases;
};

std::ostream& operator<<(std::ostream& out, const AlignmentCase& c) {
    return out << c.name;
}

class TempoAlignmentTest : public ::testing::TestWithParam<AlignmentCase> {};

// Each burst starts in the output where the rate map puts its input start, within what one
// window can shift (the search range and the window's own length against the rate), with no
// latency ahead and no drift across rate changes.
TEST_P(TempoAlignmentTest, BurstsStartWhereTheMapPutsThem) {
    const AlignmentCase& c = GetParam();
    size_t frames = 0;
    for (const RatePhase& phase : c.phases) {
        frames += phase.frames;
    }
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({TempoSampleType::Float32, 1, 48000}));
    const auto output =
        Decode(TempoSampleType::Float32,
               RunStretcher(stretcher, Encode(TempoSampleType::Float32, Bursts(frames)), c.phases));
    int checked = 0;
    for (size_t start = kBurstPeriod; start + kBurstPeriod <= frames; start += kBurstPeriod) {
        const Mapped expected = MapInput(c.phases, start);
        if (expected.rate < CTempoStretcher::MinStretchRate ||
            expected.rate > CTempoStretcher::MaxStretchRate) {
            continue;
        }
        const double window =
            stretcher.StrideFrames(expected.rate) + stretcher.OverlapFrames(expected.rate);
        const double tolerance =
            (stretcher.SearchFrames() + std::fabs(1.0 - expected.rate) * window) / expected.rate +
            stretcher.OverlapFrames(expected.rate);
        // The first loud frame after the silence before the burst, looked for from within that
        // silence (no further back than halfway to the end of the burst before).
        const double silenceStart = MapInput(c.phases, start - kBurstPeriod + kBurstLength).frame;
        const auto from = static_cast<size_t>(std::max(
            {0.0, expected.frame - 2.0 * tolerance, (silenceStart + expected.frame) / 2.0}));
        size_t onset = from;
        while (onset < output.size() && std::fabs(output[onset]) < 0.1) {
            ++onset;
        }
        EXPECT_NEAR(static_cast<double>(onset), expected.frame, tolerance)
            << "burst at input frame " << start;
        ++checked;
    }
    EXPECT_GT(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, TempoAlignmentTest,
    ::testing::Values(AlignmentCase{"Half", {{96000, 0.5}}},
                      AlignmentCase{"Double", {{192000, 2.0}}},
                      AlignmentCase{"Quarter", {{96000, 0.25}}},
                      AlignmentCase{"Four", {{384000, 4.0}}},
                      AlignmentCase{"OneToHalfToDouble",
                                    {{57600, 1.0}, {57601, 0.5}, {57599, 2.0}, {57600, 1.0}}},
                      AlignmentCase{"ManyChanges",
                                    {{30011, 1.5},
                                     {29989, 0.8},
                                     {30007, 3.0},
                                     {29993, 0.6},
                                     {30013, 1.0},
                                     {29987, 2.2},
                                     {30000, 0.1},
                                     {60000, 1.3},
                                     {60000, 0.9}}}));

// No leading latency: a segment's first window is the input's first frames, unshifted.
TEST(TempoSegmentStart, FirstOutputFramesAreTheFirstInputFrames) {
    for (const double rate : {0.5, 0.75, 2.0, 3.0}) {
        CTempoStretcher stretcher;
        ASSERT_TRUE(stretcher.SetFormat({TempoSampleType::Float32, 2, 48000}));
        const auto input =
            Encode(TempoSampleType::Float32, Interleave({Sine(440.0, 48000), Sine(523.0, 48000)}));
        const auto output = RunStretcher(stretcher, input, {{48000, rate}});
        const auto first = static_cast<size_t>(stretcher.StrideFrames(rate)) * 8;
        ASSERT_GT(output.size(), first);
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(first),
                               input.begin()))
            << "rate " << rate;
    }
}

} // namespace
