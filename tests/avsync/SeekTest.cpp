// Seeking the graph with both rate filters linked: to the middle of a marker clip and back to
// its start, then played with a change of rate, each stream from its new position, sound and
// picture in sync, one duration for the graph and both filters.
//
// Seeks are made while the graph is stopped: a seek while it runs or is paused leaves one of
// the platform splitter's two streams stopped, also with no filter of ours in the graph.
#include <gtest/gtest.h>

#include <string>

#include "avsync/MarkerPlayback.h"

namespace {

// Mid-clip in input time, at 1x the same in output time.
constexpr REFERENCE_TIME kMiddle = 5 * kSecond;
constexpr size_t kMarkersAfterMiddle = 5;
// After the seek: 2x, back to 1x a second of playback later.
const std::vector<ScheduleEntry> kScheduleAfterSeek = {{0, 2.0}, {kSecond, 1.0}};

struct SeekCase {
    const char* name;
    const wchar_t* clip;
    bool clock;
};

std::ostream& operator<<(std::ostream& out, const SeekCase& c) {
    return out << c.name;
}

class MarkerSeek : public MarkerPlayback, public testing::WithParamInterface<SeekCase> {
protected:
    void ExpectOneDuration() {
        const LONGLONG graph = GraphDuration();
        EXPECT_GT(graph, 0);
        EXPECT_EQ(graph, OutputDuration(Through::Video));
        EXPECT_EQ(graph, OutputDuration(Through::Audio));
    }
};

TEST_P(MarkerSeek, BothStreamsPlayInSyncFromTheMiddleAndFromTheStart) {
    const SeekCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Build(c.clip));
    ASSERT_NO_FATAL_FAILURE(PlayReference(kMiddle, kMarkersAfterMiddle));
    ASSERT_NO_FATAL_FAILURE(SeekTo(kMiddle));
    ASSERT_NO_FATAL_FAILURE(Run(c.clock, kScheduleAfterSeek, Through::Video));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd());
    const std::vector<QMRateMapPoint> map = SharedMap();
    ASSERT_EQ(kScheduleAfterSeek.size(), map.size()) << "one change point for the change";
    ExpectOneDuration();
    const Played middle = Read();
    ASSERT_NO_FATAL_FAILURE(Stop());
    ASSERT_EQ(kMarkersAfterMiddle, middle.frames.size());
    ASSERT_NO_FATAL_FAILURE(ExpectOffsetsWithinGoals(middle, map));
    EXPECT_EQ(-1, FirstBreakInTimeLine(middle.sound)) << "a gap or an overlap";

    ASSERT_NO_FATAL_FAILURE(PlayReference());
    ASSERT_NO_FATAL_FAILURE(Run(c.clock, {}, Through::Video));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd());
    ExpectOneDuration();
    const Played start = Read();
    ASSERT_NO_FATAL_FAILURE(Stop());
    ASSERT_EQ(kMarkers, start.frames.size());
    ASSERT_NO_FATAL_FAILURE(ExpectOffsetsWithinGoals(start, SharedMap()));
    EXPECT_EQ(-1, FirstBreakInTimeLine(start.sound)) << "a gap or an overlap";
}

INSTANTIATE_TEST_SUITE_P(Clips, MarkerSeek,
                         testing::Values(SeekCase{"AviWithoutClock", L"marker.avi", false},
                                         SeekCase{"AviWithClock", L"marker.avi", true},
                                         SeekCase{"Mp4WithoutClock", L"marker.mp4", false},
                                         SeekCase{"Mp4WithClock", L"marker.mp4", true}),
                         [](const testing::TestParamInfo<SeekCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
