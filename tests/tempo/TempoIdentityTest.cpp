/*
 * Checks that at rate 1.0 the stretcher hands its input through bit for bit, both from the first
 * frame on and after another rate was in force. The first test pushes random bytes in small blocks
 * and pulls after each, so a delay shows as well as a changed byte. The second pushes one block at
 * another rate and one at 1.0, then compares the end of the output with the end of the input,
 * leaving out the frames where the two rates may still be joining. Both compare encoded bytes, so
 * not even a rounding difference passes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/TempoStretcher.h"

namespace {

const TempoSampleType kAllTypes[] = {TempoSampleType::Unsigned8, TempoSampleType::Signed16,
                                     TempoSampleType::Signed24, TempoSampleType::Signed32,
                                     TempoSampleType::Float32};

// The fixed seed gives the same bytes on every run, so a failure repeats. Each draw keeps only its
// low 8 bits.
std::vector<unsigned char> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(count);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

class TempoIdentityTest : public ::testing::TestWithParam<TempoSampleType> {};

// At exactly 1.0 every byte passes unchanged (any bit pattern, full 32-bit range included),
// and each push is ready at once: no latency.
TEST_P(TempoIdentityTest, RateOnePassesEveryByteAtOnce) {
    const TempoFormat format{GetParam(), 3, 44100};
    const size_t frameBytes = BytesPerFrame(format);
    const auto input = RandomBytes(20000 * frameBytes, 5);
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat(format));
    std::vector<unsigned char> output;
    std::vector<unsigned char> buffer;
    // 20000 is no multiple of 333, so after 60 full pushes a last one carries the remaining 20
    // frames.
    for (size_t at = 0; at < input.size(); at += 333 * frameBytes) {
        const size_t frames = std::min<size_t>(333, (input.size() - at) / frameBytes);
        ASSERT_TRUE(stretcher.Push(input.data() + at, frames));
        ASSERT_EQ(stretcher.ReadyFrames(), frames);
        buffer.resize(frames * frameBytes);
        ASSERT_EQ(stretcher.Pull(buffer.data(), frames), frames);
        output.insert(output.end(), buffer.begin(), buffer.end());
    }
    stretcher.EndOfStream();
    EXPECT_EQ(stretcher.ReadyFrames(), 0U);
    // Compared as bytes, since random Float32 patterns include NaNs, which are unequal even to
    // themselves.
    EXPECT_TRUE(output == input);
}

// GoogleTest needs a distinct suffix of letters and digits for each parameter, which the short
// type names give.
INSTANTIATE_TEST_SUITE_P(Formats, TempoIdentityTest, ::testing::ValuesIn(kAllTypes),
                         [](const auto& type) { return SampleTypeName(type.param); });

struct ReturnCase {
    TempoSampleType type;
    size_t framesBefore;
    double rateBefore;
};

std::ostream& operator<<(std::ostream& out, const ReturnCase& c) {
    return out << SampleTypeName(c.type) << " from " << c.rateBefore;
}

class TempoReturnToOneTest : public ::testing::TestWithParam<ReturnCase> {};

// Back at 1.0, once the hand-over out of the previous rate is over, the output is the
// input byte for byte, where the rate map puts it, and keeps up with every push.
TEST_P(TempoReturnToOneTest, OutputIsTheInputAgainAfterTheJoin) {
    const ReturnCase& c = GetParam();
    const TempoFormat format{c.type, 2, 48000};
    const size_t frameBytes = BytesPerFrame(format);
    constexpr size_t kFramesAfter = 120000;
    const size_t frames = c.framesBefore + kFramesAfter;
    const auto input =
        Encode(c.type, Interleave({Sine(440.0, frames, 0.5), Sine(620.0, frames, 0.3)}));
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetFormat(format));
    ASSERT_TRUE(stretcher.SetRate(c.rateBefore));
    ASSERT_TRUE(stretcher.Push(input.data(), c.framesBefore));
    // Set between the two pushes, so the rate changes exactly at input frame framesBefore.
    ASSERT_TRUE(stretcher.SetRate(1.0));
    ASSERT_TRUE(stretcher.Push(input.data() + c.framesBefore * frameBytes, kFramesAfter));

    // Rounds to the nearest frame: 24001 frames at 0.7 map to 34287.14, so the join is at 34287.
    const auto joinFrame =
        static_cast<size_t>(std::floor(static_cast<double>(c.framesBefore) / c.rateBefore + 0.5));
    // Everything the input allows is ready before the end of stream.
    EXPECT_EQ(stretcher.ReadyFrames(), joinFrame + kFramesAfter);
    std::vector<unsigned char> output(stretcher.ReadyFrames() * frameBytes);
    stretcher.Pull(output.data(), stretcher.ReadyFrames());

    // An upper bound in frames for the hand-over, with one stride and one overlap to spare beyond
    // the largest number of windows.
    const auto handOver = static_cast<size_t>((CTempoStretcher::MaxHandOverWindows + 1) *
                                                  stretcher.StrideFrames(1.0) +
                                              stretcher.OverlapFrames(1.0));
    // Keeps the unsigned subtraction below from wrapping.
    ASSERT_LT(handOver, kFramesAfter);
    const size_t compared = kFramesAfter - handOver;
    ASSERT_EQ(output.size(), (joinFrame + kFramesAfter) * frameBytes);
    // At 1.0 input and output advance together, so both sides skip the same handOver. From rate
    // 2.0, output frame 12000 + handOver is held against input frame 24000 + handOver.
    EXPECT_EQ(std::memcmp(output.data() + (joinFrame + handOver) * frameBytes,
                          input.data() + (c.framesBefore + handOver) * frameBytes,
                          compared * frameBytes),
              0);
}

INSTANTIATE_TEST_SUITE_P(Rates, TempoReturnToOneTest,
                         ::testing::Values(ReturnCase{TempoSampleType::Signed16, 24000, 2.0},
                                           ReturnCase{TempoSampleType::Signed32, 24001, 0.7},
                                           ReturnCase{TempoSampleType::Float32, 19999, 3.3},
                                           ReturnCase{TempoSampleType::Unsigned8, 24000, 0.5},
                                           ReturnCase{TempoSampleType::Signed24, 9600, 0.1}));

} // namespace
