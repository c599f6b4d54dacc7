// Sound and picture of the marker clips through both rate filters: a white frame and a
// 10 ms beep at every second of input, played under one rate schedule, with the platform's
// clock and without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "avsync/MarkerPlayback.h"

namespace {

// Steps of the sound around a change, against those of the input there: the input the window
// maps to and a beep's length before and after it (a beep keeps its own length in the
// output, so one mapped just outside the window may still sound into it when faster).
constexpr REFERENCE_TIME kStepWindow = 30 * kMs;
constexpr REFERENCE_TIME kBeepLength = 10 * kMs;
constexpr double kStepRatio = 1.1;
constexpr double kStepSlack = 1.0 / 32768.0;

const std::vector<ScheduleEntry> kSchedule = {
    {0, 1.0}, {kSecond, 2.0}, {2 * kSecond, 0.5}, {3 * kSecond, 3.0}, {4 * kSecond, 1.0}};

struct SyncCase {
    const char* name;
    const wchar_t* clip;
    bool clock;
    Through through;
};

std::ostream& operator<<(std::ostream& out, const SyncCase& c) {
    return out << c.name;
}

class MarkerSync : public MarkerPlayback, public testing::WithParamInterface<SyncCase> {};

TEST_P(MarkerSync, SoundFollowsPictureThroughTheSchedule) {
    const SyncCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Build(c.clip));
    ASSERT_NO_FATAL_FAILURE(PlayReference());
    ASSERT_NO_FATAL_FAILURE(Run(c.clock, kSchedule, c.through));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd());
    const std::vector<QMRateMapPoint> map = SharedMap();
    ASSERT_EQ(kSchedule.size(), map.size()) << "one change point for each change";
    EXPECT_EQ(OutputDuration(Through::Video), OutputDuration(Through::Audio));
    EXPECT_EQ(OutputDuration(Through::Video), GraphDuration());
    const Played played = Read();
    ASSERT_NO_FATAL_FAILURE(Stop());

    ASSERT_EQ(kMarkers, played.frames.size());
    ASSERT_NO_FATAL_FAILURE(ExpectOffsetsWithinGoals(played, map));

    EXPECT_EQ(-1, FirstBreakInTimeLine(played.sound)) << "a gap or an overlap";
    // The sound ends where the map the picture follows puts the input's end.
    EXPECT_NEAR(static_cast<double>(MapInput(map, m_inputEnd)),
                static_cast<double>(played.sound.back().stop), static_cast<double>(kMs));
    for (size_t i = 1; i < map.size(); ++i) {
        const double reach =
            static_cast<double>(kStepWindow + kBeepLength) * std::max(map[i].rate, map[i - 1].rate);
        const auto inputReach = static_cast<REFERENCE_TIME>(reach);
        const double input =
            LargestStep(m_reference.values, m_reference.samplesPerSecond, m_referenceStart,
                        map[i].input - inputReach, map[i].input + inputReach);
        const double output =
            LargestStep(played.values, played.samplesPerSecond, played.sound.front().start,
                        map[i].output - kStepWindow, map[i].output + kStepWindow);
        EXPECT_LE(output, kStepRatio * input + kStepSlack) << "a click at change " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, MarkerSync,
    testing::Values(SyncCase{"AviWithoutClockThroughVideo", L"marker.avi", false, Through::Video},
                    SyncCase{"AviWithoutClockThroughAudio", L"marker.avi", false, Through::Audio},
                    SyncCase{"AviWithClockThroughVideo", L"marker.avi", true, Through::Video},
                    SyncCase{"AviWithClockThroughAudio", L"marker.avi", true, Through::Audio},
                    SyncCase{"Mp4WithoutClockThroughVideo", L"marker.mp4", false, Through::Video},
                    SyncCase{"Mp4WithoutClockThroughAudio", L"marker.mp4", false, Through::Audio},
                    SyncCase{"Mp4WithClockThroughVideo", L"marker.mp4", true, Through::Video},
                    SyncCase{"Mp4WithClockThroughAudio", L"marker.mp4", true, Through::Audio}),
    [](const testing::TestParamInfo<SyncCase>& param) { return std::string(param.param.name); });

} // namespace
