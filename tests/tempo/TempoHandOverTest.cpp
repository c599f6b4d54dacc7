#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "TempoTestSignals.h"
#include "support/SignalAnalysis.h"
#include "tempo/TempoStretcher.h"

namespace {

// A sink's rhythm: 10 ms pulls, and the amplitude is measured over the same blocks.
constexpr size_t kBlockFrames = 480;
constexpr size_t kFramesAfter = 120000;
constexpr double kToneAmplitude = 0.5;
constexpr double kAmplitudeAllowance = 0.1;

struct HandOverCase {
    TempoSampleType type;
    size_t channels;
    size_t framesBefore;
    double rateBefore;
};

std::ostream& operator<<(std::ostream& out, const HandOverCase& c) {
    return out << SampleTypeName(c.type) << " x" << c.channels << " from " << c.rateBefore;
}

// Each channel its own steady tone of the same amplitude.
std::vector<double> Tones(size_t channels, size_t frames) {
    std::vector<std::vector<double>> tones;
    for (size_t channel = 0; channel < channels; ++channel) {
        tones.push_back(Sine(440.0 + 130.0 * static_cast<double>(channel), frames, kToneAmplitude,
                             0.4 * static_cast<double>(channel)));
    }
    return Interleave(tones);
}

class TempoHandOverTest : public ::testing::TestWithParam<HandOverCase> {};

// Back at 1.0 the stretched sound hands over to the copied input in phase: no 10 ms block
// of a steady tone loses more than a tenth of its amplitude, and within the bounded number
// of windows the output is the input byte for byte, where the rate map puts it.
TEST_P(TempoHandOverTest, ReturnToOneKeepsTheToneAndEndsInCopying) {
    const HandOverCase& c = GetParam();
    const TempoFormat format{c.type, static_cast<unsigned>(c.channels), 48000};
    const size_t frameBytes = BytesPerFrame(format);
    const auto input = Encode(c.type, Tones(c.channels, c.framesBefore + kFramesAfter));
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat(format));
    const auto pulled = RunStretcher(
        stretcher, input, {{c.framesBefore, c.rateBefore}, {kFramesAfter, 1.0}}, kBlockFrames);
    const auto output = Decode(c.type, pulled);
    const auto joinFrame =
        static_cast<size_t>(std::floor(static_cast<double>(c.framesBefore) / c.rateBefore + 0.5));
    const size_t outFrames = output.size() / c.channels;
    ASSERT_EQ(outFrames, joinFrame + kFramesAfter);

    // The first and last window are left out: the stream starts and ends there.
    const auto edge = static_cast<size_t>(2 * stretcher.StrideFrames(1.0));
    for (size_t channel = 0; channel < c.channels; ++channel) {
        const AmplitudeRange range = BlockAmplitudes(Channel(output, c.channels, channel), edge,
                                                     outFrames - edge, kBlockFrames);
        EXPECT_GE(range.smallest, (1.0 - kAmplitudeAllowance) * kToneAmplitude)
            << "channel " << channel;
    }

    const size_t handOver = static_cast<size_t>((CTempoStretcher::MaxHandOverWindows + 1) *
                                                    stretcher.StrideFrames(1.0) +
                                                stretcher.OverlapFrames(1.0));
    ASSERT_LT(handOver, kFramesAfter);
    EXPECT_EQ(std::memcmp(pulled.data() + (joinFrame + handOver) * frameBytes,
                          input.data() + (c.framesBefore + handOver) * frameBytes,
                          (kFramesAfter - handOver) * frameBytes),
              0);
}

INSTANTIATE_TEST_SUITE_P(Rates, TempoHandOverTest,
                         ::testing::Values(HandOverCase{TempoSampleType::Signed16, 1, 24000, 0.5},
                                           HandOverCase{TempoSampleType::Float32, 2, 24000, 0.5},
                                           HandOverCase{TempoSampleType::Signed24, 6, 24000, 0.5},
                                           HandOverCase{TempoSampleType::Signed16, 2, 19200, 0.75},
                                           HandOverCase{TempoSampleType::Float32, 2, 48000, 2.0},
                                           HandOverCase{TempoSampleType::Signed16, 6, 33333, 1.5}));

} // namespace
