/*
 * Checks the two ways silence comes out of the tempo filter: a tone played at a rate outside the
 * filter's range, and a silent clip at rates inside and outside it. Both compare the output length
 * with StretchedFrames, count the samples that are not zero, and check that the times still follow
 * the bytes.
 */
#include <string>
#include <tuple>

#include "GraphTestNames.h"
#include "TempoFileGraph.h"

namespace {

// Counts decoded samples rather than bytes, because 8-bit PCM is unsigned and rests at 128, not 0.
// Each channel counts on its own, so one stereo frame can add 2 and the result can exceed the
// frame count printed beside it.
size_t CountNonZero(const CapturedSound& sound) {
    size_t count = 0;
    for (unsigned channel = 0; channel < sound.layout.channels; ++channel) {
        for (const double value : sound.Channel(channel)) {
            count += value != 0.0;
        }
    }
    return count;
}

using SilenceCase = std::tuple<SoundClip, double>;

class OutOfRangeGraphTest : public TempoFileGraph,
                            public testing::WithParamInterface<SilenceCase> {};

// Outside 0.25..4 the tone becomes silence of the stretched length, stamped as at any rate,
// so a clock and the other streams keep their time line.
TEST_P(OutOfRangeGraphTest, ToneBecomesSilenceOfTheStretchedLength) {
    const auto& [clip, rate] = GetParam();
    const FileSound in = ReadTestSound(clip.sound);
    const CapturedSound out = Stretch(clip.file, rate);
    // At rate 5.0, 48000 input frames should give 9600, and at 0.1 they should give 480000; one
    // frame either way is allowed.
    EXPECT_NEAR(static_cast<double>(StretchedFrames(in.layout.Frames(in.data.size()), rate)),
                static_cast<double>(out.Frames()), 1.0);
    EXPECT_EQ(0U, CountNonZero(out)) << "of " << out.Frames() << " frames";
    EXPECT_TRUE(TimesFollowTheBytes(out, 0, 0));
}

const SoundClip kSilenceFormats[] = {
    {L"tone-u8-stereo.wav", L"tone-u8-stereo.wav", "U8Stereo"},
    {L"tone-s16-stereo.wav", L"tone-s16-stereo.wav", "S16Stereo"},
    {L"tone-s24-mono.wav", L"tone-s24-mono.wav", "S24Mono"},
    {L"tone-f32-stereo.wav", L"tone-f32-stereo.wav", "F32Stereo"},
};

// U8Stereo at 0.1 becomes "U8StereoAt0_1".
std::string CaseName(const testing::TestParamInfo<SilenceCase>& testCase) {
    return std::string(std::get<0>(testCase.param).name) + "At" +
           RateName(std::get<1>(testCase.param));
}

// Two rates below the lower limit of 0.25 and two above the upper limit of 4.
INSTANTIATE_TEST_SUITE_P(FormatsAndRates, OutOfRangeGraphTest,
                         testing::Combine(testing::ValuesIn(kSilenceFormats),
                                          testing::Values(0.1, 0.2, 5.0, 10.0)),
                         CaseName);

class SilenceInGraphTest : public TempoFileGraph, public testing::WithParamInterface<double> {};

// Silence in gives silence out, of the stretched length, at rates inside the range too.
TEST_P(SilenceInGraphTest, StaysSilence) {
    const double rate = GetParam();
    const FileSound in = ReadTestSound(L"silence-s16-stereo.wav");
    const CapturedSound out = Stretch(L"silence-s16-stereo.wav", rate);
    EXPECT_NEAR(static_cast<double>(StretchedFrames(in.layout.Frames(in.data.size()), rate)),
                static_cast<double>(out.Frames()), 1.0);
    EXPECT_EQ(0U, CountNonZero(out)) << "of " << out.Frames() << " frames";
    EXPECT_TRUE(TimesFollowTheBytes(out, 0, 0));
}

// 0.25 and 4.0 are the limits themselves, 0.1 and 8.0 lie outside them, and 1.0 is the rate at
// which sound passes unchanged.
INSTANTIATE_TEST_SUITE_P(Rates, SilenceInGraphTest,
                         testing::Values(0.1, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0),
                         [](const testing::TestParamInfo<double>& testCase) {
                             return "At" + RateName(testCase.param);
                         });

} // namespace
