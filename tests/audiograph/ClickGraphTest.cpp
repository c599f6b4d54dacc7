#include <string>
#include <tuple>
#include <vector>

#include "GraphTestNames.h"
#include "TempoFileGraph.h"
#include "support/SignalAnalysis.h"

namespace {

constexpr double kStepAllowance = 1.1;
// A rate of 0 in the table stands for the rate switching every 200 ms.
constexpr double kSwitching = 0.0;

using ClickCase = std::tuple<SoundClip, double>;

class ClickGraphTest : public TempoFileGraph, public testing::WithParamInterface<ClickCase> {};

// Joins leave no click: the largest step between neighbouring output samples of each channel
// is at most 1.1 times the input's.
TEST_P(ClickGraphTest, NoStepLargerThanTheInputs) {
    const auto& [clip, rate] = GetParam();
    const FileSound in = ReadTestSound(clip.sound);
    const CapturedSound out = rate == kSwitching
                                  ? StretchSwitching(clip.file, SwitchingEvery200Ms())
                                  : Stretch(clip.file, rate);
    ASSERT_GT(out.Frames(), 0U);
    for (unsigned channel = 0; channel < in.layout.channels; ++channel) {
        const double inputStep = LargestStep(DecodeChannel(in.layout, in.data, channel));
        EXPECT_LE(LargestStep(out.Channel(channel)), kStepAllowance * inputStep)
            << "channel " << channel;
    }
}

// 8-bit sound is left out: one quantisation step is a seventh of the tone's largest step,
// so rounding alone moves the ratio by more than the allowance.
const SoundClip kClickClips[] = {
    {L"tone-s16-stereo.wav", L"tone-s16-stereo.wav", "S16Stereo"},
    {L"tone-s24-mono.wav", L"tone-s24-mono.wav", "S24Mono"},
    {L"tone-s32-stereo.wav", L"tone-s32-stereo.wav", "S32Stereo"},
    {L"tone-f32-stereo.wav", L"tone-f32-stereo.wav", "F32Stereo"},
    {L"tone-yuy2-s16-stereo.avi", L"tone-yuy2-s16-stereo-sound.wav", "AviS16Stereo"},
    {L"step-s16-stereo.wav", L"step-s16-stereo.wav", "StepS16"},
    {L"delay-s16-stereo.wav", L"delay-s16-stereo.wav", "ToneClusterS16"},
};

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, ClickGraphTest,
                         testing::Combine(testing::ValuesIn(kClickClips),
                                          testing::Values(0.5, 0.75, 1.5, 2.0, 3.0, kSwitching)),
                         [](const testing::TestParamInfo<ClickCase>& testCase) {
                             const double rate = std::get<1>(testCase.param);
                             return std::string(std::get<0>(testCase.param).name) +
                                    (rate == kSwitching ? "Switching" : "At" + RateName(rate));
                         });

} // namespace
