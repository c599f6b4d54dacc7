#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/TempoStretcher.h"

namespace {

const TempoFormat kStereo16{TempoSampleType::Signed16, 2, 48000};

std::vector<unsigned char> Tone(size_t frames) {
    return Encode(TempoSampleType::Signed16,
                  Interleave({Sine(440.0, frames), Sine(330.0, frames, 0.3)}));
}

// The end of stream drains the tail: until then part of the output waits for input to
// search in; after it the whole output is ready, and the stream takes no more input.
TEST(TempoDrain, EndOfStreamMakesTheRestReady) {
    for (const double rate : {0.5, 1.5, 3.0, 0.1}) {
        CTempoStretcher stretcher;
        ASSERT_TRUE(stretcher.SetFormat(kStereo16));
        ASSERT_TRUE(stretcher.SetRate(rate));
        const auto input = Tone(30000);
        ASSERT_TRUE(stretcher.Push(input.data(), 30000));
        const auto target = static_cast<size_t>(std::floor(30000 / rate + 0.5));
        const size_t before = stretcher.ReadyFrames();
        if (rate >= CTempoStretcher::MinStretchRate) {
            EXPECT_LT(before, target) << "rate " << rate;
        }
        stretcher.EndOfStream();
        EXPECT_EQ(stretcher.ReadyFrames(), target) << "rate " << rate;
        EXPECT_TRUE(stretcher.Ended());
        EXPECT_FALSE(stretcher.Push(input.data(), 100));
        stretcher.EndOfStream();
        EXPECT_EQ(stretcher.ReadyFrames(), target) << "rate " << rate;
    }
}

// Reset (flush, new segment, discontinuity) drops everything: what follows comes out as
// from a new stretcher, at the rate in force.
TEST(TempoReset, ResetStartsAFreshSegment) {
    for (const double rate : {0.5, 1.0, 2.0, 0.1}) {
        const auto input = Tone(40000);
        CTempoStretcher used;
        ASSERT_TRUE(used.SetFormat(kStereo16));
        ASSERT_TRUE(used.SetRate(1.7));
        ASSERT_TRUE(used.Push(input.data() + 4000, 12345));
        ASSERT_TRUE(used.SetRate(rate));
        ASSERT_TRUE(used.Push(input.data() + 4000, 777));
        used.Reset();
        EXPECT_EQ(used.ReadyFrames(), 0U);
        EXPECT_EQ(used.InputFrames(), 0);
        EXPECT_EQ(used.OutputFrames(), 0);
        EXPECT_EQ(used.Rate(), rate);

        CTempoStretcher fresh;
        ASSERT_TRUE(fresh.SetFormat(kStereo16));
        EXPECT_TRUE(RunStretcher(used, input, {{40000, rate}}) ==
                    RunStretcher(fresh, input, {{40000, rate}}))
            << "rate " << rate;
        // After the end of stream too.
        used.Reset();
        EXPECT_FALSE(used.Ended());
        EXPECT_TRUE(used.Push(input.data(), 10));
    }
}

struct RateValue {
    double rate;
    bool accepted;
};

class TempoRateRangeTest : public ::testing::TestWithParam<RateValue> {};

// Rates from 0.01 to 10 are taken; anything else (NaN, infinities included) is refused and
// the rate stays.
TEST_P(TempoRateRangeTest, RatesOutsideTheRangeAreRefused) {
    CTempoStretcher stretcher;
    ASSERT_TRUE(stretcher.SetRate(2.5));
    EXPECT_EQ(stretcher.SetRate(GetParam().rate), GetParam().accepted);
    EXPECT_EQ(stretcher.Rate(), GetParam().accepted ? GetParam().rate : 2.5);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TempoRateRangeTest,
    ::testing::Values(RateValue{0.01, true}, RateValue{10.0, true}, RateValue{0.25, true},
                      RateValue{1.0, true}, RateValue{0.0099, false}, RateValue{10.001, false},
                      RateValue{0.0, false}, RateValue{-1.0, false},
                      RateValue{std::numeric_limits<double>::quiet_NaN(), false},
                      RateValue{std::numeric_limits<double>::infinity(), false}));

struct FormatValue {
    TempoFormat format;
    bool accepted;
};

class TempoFormatRangeTest : public ::testing::TestWithParam<FormatValue> {};

// 1 to 8 channels at 8,000 to 192,000 Hz in the five sample types; a refused format leaves
// the stretcher as it was.
TEST_P(TempoFormatRangeTest, FormatsOutsideTheRangeAreRefused) {
    CTempoStretcher stretcher;
    const TempoFormat before{TempoSampleType::Float32, 3, 22050};
    ASSERT_TRUE(stretcher.SetFormat(before));
    const FormatValue& value = GetParam();
    EXPECT_EQ(stretcher.SetFormat(value.format), value.accepted);
    const TempoFormat& now = stretcher.Format();
    const TempoFormat& expected = value.accepted ? value.format : before;
    EXPECT_EQ(now.sampleType, expected.sampleType);
    EXPECT_EQ(now.channels, expected.channels);
    EXPECT_EQ(now.samplesPerSecond, expected.samplesPerSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TempoFormatRangeTest,
    ::testing::Values(FormatValue{{TempoSampleType::Unsigned8, 1, 8000}, true},
                      FormatValue{{TempoSampleType::Signed24, 8, 192000}, true},
                      FormatValue{{TempoSampleType::Signed16, 0, 48000}, false},
                      FormatValue{{TempoSampleType::Signed16, 9, 48000}, false},
                      FormatValue{{TempoSampleType::Signed32, 2, 7999}, false},
                      FormatValue{{TempoSampleType::Float32, 2, 192001}, false},
                      FormatValue{{static_cast<TempoSampleType>(9), 2, 48000}, false}));

// The extremes of the range stretch too: 8 channels at 192 kHz and 1 at 8 kHz.
TEST(TempoFormatExtremes, EdgeFormatsKeepTheirLength) {
    const TempoFormat formats[] = {{TempoSampleType::Signed24, 8, 192000},
                                   {TempoSampleType::Unsigned8, 1, 8000}};
    for (const TempoFormat& format : formats) {
        const size_t frames = format.samplesPerSecond;
        std::vector<std::vector<double>> channels(
            format.channels, Sine(440.0, frames, 0.5, 0.0, format.samplesPerSecond));
        CTempoStretcher stretcher;
        ASSERT_TRUE(stretcher.SetFormat(format));
        const auto output = RunStretcher(stretcher, Encode(format.sampleType, Interleave(channels)),
                                         {{frames, 1.5}});
        EXPECT_NEAR(static_cast<double>(output.size() / BytesPerFrame(format)),
                    std::round(static_cast<double>(frames) / 1.5), 1.0);
    }
}

} // namespace
