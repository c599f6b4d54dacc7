#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/TempoStretcher.h"

namespace {

// A quiet 440 Hz tone with a 10 ms 1 kHz beep near every second, each a little later in its
// second than the last, so the beeps fall at every phase of the windows.
constexpr size_t kSeconds = 8;
constexpr size_t kBeepFrames = 480;
constexpr size_t kPhaseStep = 178;
constexpr double kLoud = 0.3;
// How far a beep may come out from where the rate map puts it.
constexpr double kToleranceFrames = 144.0;

std::vector<size_t> BeepStarts() {
    std::vector<size_t> starts;
    for (size_t second = 1; second < kSeconds; ++second) {
        starts.push_back(second * 48000 + second * kPhaseStep);
    }
    return starts;
}

std::vector<double> TonesWithBeeps() {
    std::vector<double> values = Sine(440.0, kSeconds * 48000, 0.1);
    const std::vector<double> beep = Sine(1000.0, kBeepFrames, 0.5);
    for (const size_t start : BeepStarts()) {
        for (size_t i = 0; i < kBeepFrames; ++i) {
            values[start + i] += beep[i];
        }
    }
    return values;
}

// The first and last loud frame of `values` in [from, to); `to` when there is none.
struct LoudSpan {
    size_t first;
    size_t last;
};

LoudSpan FindLoud(const std::vector<double>& values, size_t from, size_t to) {
    LoudSpan span{to, to};
    for (size_t i = from; i < std::min(to, values.size()); ++i) {
        if (std::fabs(values[i]) >= kLoud) {
            span.first = std::min(span.first, i);
            span.last = i;
        }
    }
    return span;
}

struct OnsetCase {
    double rate;
    size_t chunk;
};

std::ostream& operator<<(std::ostream& out, const OnsetCase& c) {
    return out << "rate " << c.rate << " in blocks of " << c.chunk;
}

class TempoOnsetTest : public ::testing::TestWithParam<OnsetCase> {};

// Each beep starts where the rate map puts its input onset, within a few milliseconds, and
// is heard once: nothing loud before it or after its own 10 ms in the rest of its second.
TEST_P(TempoOnsetTest, BeepsKeepTheirMappedTimeAndComeOnce) {
    const OnsetCase& c = GetParam();
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat({TempoSampleType::Signed16, 2, 48000}));
    const std::vector<double> tone = TonesWithBeeps();
    const auto input = Encode(TempoSampleType::Signed16, Interleave({tone, tone}));
    const auto output =
        Channel(Decode(TempoSampleType::Signed16,
                       RunStretcher(stretcher, input, {{kSeconds * 48000, c.rate}}, c.chunk)),
                2, 0);
    const std::vector<double> in = Channel(Decode(TempoSampleType::Signed16, input), 2, 0);
    const double second = 48000.0 / c.rate;
    for (const size_t start : BeepStarts()) {
        const LoudSpan onset = FindLoud(in, start, start + kBeepFrames);
        const double expected = static_cast<double>(onset.first) / c.rate;
        const auto from = static_cast<size_t>(expected - second / 2.0);
        const auto to = static_cast<size_t>(expected + second / 2.0);
        const LoudSpan heard = FindLoud(output, from, to);
        ASSERT_LT(heard.first, to) << "no beep at input frame " << start;
        EXPECT_NEAR(static_cast<double>(heard.first), expected, kToleranceFrames)
            << "beep at input frame " << start;
        EXPECT_LE(static_cast<double>(heard.last),
                  expected + static_cast<double>(onset.last - onset.first) + kToleranceFrames)
            << "a second copy of the beep at input frame " << start;
    }
}

// The graph delivers PCM in blocks of a video frame's sound (1920 frames at 25 frames a
// second) or of a compressed packet (1024).
INSTANTIATE_TEST_SUITE_P(Rates, TempoOnsetTest,
                         ::testing::Values(OnsetCase{0.25, 1920}, OnsetCase{0.5, 1920},
                                           OnsetCase{0.5, 1024}, OnsetCase{0.75, 1920},
                                           OnsetCase{1.5, 1024}, OnsetCase{2.0, 1920},
                                           OnsetCase{3.0, 1024}, OnsetCase{4.0, 1920}));

} // namespace
