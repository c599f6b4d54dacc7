#include <string>
#include <tuple>
#include <vector>

#include "GraphTestNames.h"
#include "TempoFileGraph.h"
#include "support/SignalAnalysis.h"

namespace {

// A rate of 0 in the table stands for the rate switching every 200 ms.
constexpr double kSwitching = 0.0;
// 10 ms blocks; the first and last output window are left out.
constexpr size_t kBlockFrames = 480;
constexpr size_t kEdgeFrames = 4800;
constexpr double kAmplitudeAllowance = 0.1;

using GapCase = std::tuple<SoundClip, double>;

class GapGraphTest : public TempoFileGraph, public testing::WithParamInterface<GapCase> {};

// A steady tone stays steady: no 10 ms of the output is quieter or louder than the input by
// more than a tenth, so no join cancels out of phase (a gap) or adds up (a bump), also where
// the rate switches and returns to 1.
TEST_P(GapGraphTest, SteadyToneKeepsItsAmplitude) {
    const auto& [clip, rate] = GetParam();
    const FileSound in = ReadTestSound(clip.sound);
    const CapturedSound out = rate == kSwitching
                                  ? StretchSwitching(clip.file, SwitchingEvery200Ms())
                                  : Stretch(clip.file, rate);
    ASSERT_GT(out.Frames(), 2 * kEdgeFrames);
    for (unsigned channel = 0; channel < out.layout.channels; ++channel) {
        const std::vector<double> input = DecodeChannel(in.layout, in.data, channel);
        const AmplitudeRange inRange =
            BlockAmplitudes(input, kEdgeFrames, input.size() - kEdgeFrames, kBlockFrames);
        const AmplitudeRange outRange = BlockAmplitudes(out.Channel(channel), kEdgeFrames,
                                                        out.Frames() - kEdgeFrames, kBlockFrames);
        EXPECT_GE(outRange.smallest, (1.0 - kAmplitudeAllowance) * inRange.smallest)
            << "channel " << channel;
        EXPECT_LE(outRange.largest, (1.0 + kAmplitudeAllowance) * inRange.largest)
            << "channel " << channel;
    }
}

const SoundClip kGapClips[] = {
    {L"tone-u8-mono.wav", L"tone-u8-mono.wav", "U8Mono"},
    {L"tone-s16-stereo.wav", L"tone-s16-stereo.wav", "S16Stereo"},
    {L"tone-s24-mono.wav", L"tone-s24-mono.wav", "S24Mono"},
    {L"tone-f32-stereo.wav", L"tone-f32-stereo.wav", "F32Stereo"},
    {L"tone-yuy2-s16-stereo.avi", L"tone-yuy2-s16-stereo-sound.wav", "AviS16Stereo"},
};

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, GapGraphTest,
                         testing::Combine(testing::ValuesIn(kGapClips),
                                          testing::Values(0.5, 0.75, 1.5, 2.0, 3.0, kSwitching)),
                         [](const testing::TestParamInfo<GapCase>& testCase) {
                             const double rate = std::get<1>(testCase.param);
                             return std::string(std::get<0>(testCase.param).name) +
                                    (rate == kSwitching ? "Switching" : "At" + RateName(rate));
                         });

} // namespace
