#include <string>
#include <tuple>

#include "GraphTestNames.h"
#include "TempoFileGraph.h"

namespace {

using LengthCase = std::tuple<SoundClip, double>;

class LengthGraphTest : public TempoFileGraph, public testing::WithParamInterface<LengthCase> {};

// After end of stream the whole tail is out: round(N / rate) frames, within one, stamped
// contiguously from the segment start with times that follow the byte counts.
TEST_P(LengthGraphTest, OutputHoldsTheStretchedFrames) {
    const auto& [clip, rate] = GetParam();
    const FileSound in = ReadTestSound(clip.sound);
    const CapturedSound out = Stretch(clip.file, rate);
    const size_t inputFrames = in.layout.Frames(in.data.size());
    EXPECT_NEAR(static_cast<double>(StretchedFrames(inputFrames, rate)),
                static_cast<double>(out.Frames()), 1.0);
    EXPECT_EQ(0U, out.data.size() % out.layout.FrameBytes());
    EXPECT_TRUE(TimesFollowTheBytes(out, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, LengthGraphTest,
                         testing::Combine(testing::ValuesIn(kToneClips),
                                          testing::Values(0.25, 0.5, 0.75, 1.5, 2.0, 3.0, 4.0)),
                         [](const testing::TestParamInfo<LengthCase>& testCase) {
                             return std::string(std::get<0>(testCase.param).name) + "At" +
                                    RateName(std::get<1>(testCase.param));
                         });

class SwitchingTimesGraphTest : public TempoFileGraph,
                                public testing::WithParamInterface<SoundClip> {};

// While the rate switches every 200 ms the times stay contiguous and follow the bytes.
TEST_P(SwitchingTimesGraphTest, TimesStayContiguous) {
    const CapturedSound out = StretchSwitching(GetParam().file, SwitchingEvery200Ms());
    EXPECT_GE(m_switchesMade.load(), 6);
    EXPECT_EQ(0, m_switchesRefused.load());
    EXPECT_TRUE(TimesFollowTheBytes(out, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Formats, SwitchingTimesGraphTest, testing::ValuesIn(kToneClips),
                         [](const testing::TestParamInfo<SoundClip>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
