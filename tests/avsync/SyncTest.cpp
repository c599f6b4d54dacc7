// Sound and picture of the marker clips through both rate filters: a white frame and a
// 10 ms beep at every second of input, played under one rate schedule, with the platform's
// clock and without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "avsync/MarkerGraph.h"
#include "support/MarkerAnalysis.h"

namespace {

// Beeps of 0.5 over a 0.1 tone: an onset is the first value above 0.3 after 200 ms below.
constexpr double kBeepThreshold = 0.3;
constexpr double kQuietSeconds = 0.2;
// A beep belongs to the frame nearest it within this reach (markers lie 330 ms apart at 3x).
constexpr REFERENCE_TIME kPairReach = 150 * kMs;
constexpr size_t kMarkers = 10;
// The sync goals: the sound's offset against the picture at a steady rate, at all times,
// and how soon after a change it is back within the first.
constexpr REFERENCE_TIME kSteadyOffset = 10 * kMs;
constexpr REFERENCE_TIME kLargestOffset = 40 * kMs;
constexpr REFERENCE_TIME kSettleTime = kSecond;
// The stretcher keeps every 10 ms beep up to this rate; faster it skips parts of the input
// (up to half at 2x, two thirds at 3x), and may skip such short beeps with them.
constexpr double kFastestRateKeepingBeeps = 1.0;
// Steps of the sound around a change, against those of the input there.
constexpr REFERENCE_TIME kStepWindow = 30 * kMs;
constexpr double kStepRatio = 1.1;
constexpr double kStepSlack = 1.0 / 32768.0;

const std::vector<ScheduleEntry> kSchedule = {
    {0, 1.0}, {kSecond, 2.0}, {2 * kSecond, 0.5}, {3 * kSecond, 3.0}, {4 * kSecond, 1.0}};

// The segment of the shared map that output time `time` lies in.
const QMRateMapPoint& SegmentAtOutput(const std::vector<QMRateMapPoint>& map, REFERENCE_TIME time) {
    size_t index = map.size() - 1;
    while (index > 0 && time < map[index].output) {
        --index;
    }
    return map[index];
}

REFERENCE_TIME MapInput(const std::vector<QMRateMapPoint>& map, REFERENCE_TIME time) {
    size_t index = map.size() - 1;
    while (index > 0 && time < map[index].input) {
        --index;
    }
    const QMRateMapPoint& point = map[index];
    return point.output + static_cast<REFERENCE_TIME>(
                              std::llround(static_cast<double>(time - point.input) / point.rate));
}

// What the sinks saw of one run.
struct Played {
    std::vector<REFERENCE_TIME> frames;
    std::vector<REFERENCE_TIME> beeps;
    std::vector<MarkerRecord> sound;
    std::vector<float> values;
    DWORD samplesPerSecond = 0;
};

struct SyncCase {
    const char* name;
    const wchar_t* clip;
    bool clock;
    Through through;
};

std::ostream& operator<<(std::ostream& out, const SyncCase& c) {
    return out << c.name;
}

class MarkerSync : public MarkerGraph, public testing::WithParamInterface<SyncCase> {
protected:
    Played Read() const {
        Played played;
        played.frames = WhiteFrameTimes(m_videoSink->Records());
        played.sound = m_audioSink->Records();
        played.values = m_audioSink->Sound();
        played.samplesPerSecond = m_audioSink->SamplesPerSecond();
        played.beeps = BeepTimes(played.sound, played.values, played.samplesPerSecond,
                                 kBeepThreshold, kQuietSeconds);
        return played;
    }

    // The clip at 1x without a clock, the filters passing it through: the input as it comes
    // from the splitter, whose sound may lag its picture by a decoder's delay of its own.
    void PlayReference() {
        ASSERT_NO_FATAL_FAILURE(Run(false, {}, Through::Video));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd());
        m_reference = Read();
        ASSERT_NO_FATAL_FAILURE(Stop());
        ASSERT_NO_FATAL_FAILURE(SeekTo(0));
        ClearRecords();
        std::vector<MarkerOffset> offsets;
        ASSERT_TRUE(PairMarkers(m_reference.frames, m_reference.beeps, kPairReach, &offsets));
        ASSERT_EQ(kMarkers, offsets.size());
        m_inputOffset = offsets.front().offset;
        for (const MarkerOffset& offset : offsets) {
            ASSERT_NEAR(static_cast<double>(m_inputOffset), static_cast<double>(offset.offset),
                        static_cast<double>(kMs));
        }
        m_referenceStart = m_reference.sound.front().start;
        m_inputEnd = m_reference.sound.back().stop;
    }

    // The offset the filters add to the input's: each beep's output time minus its frame's.
    REFERENCE_TIME AddedOffset(REFERENCE_TIME frame, const std::vector<REFERENCE_TIME>& beeps) {
        const auto nearest = std::min_element(
            beeps.begin(), beeps.end(), [frame](REFERENCE_TIME a, REFERENCE_TIME b) {
                return std::llabs(a - frame) < std::llabs(b - frame);
            });
        if (nearest == beeps.end() || std::llabs(*nearest - frame) > kPairReach) {
            return kPairReach;
        }
        return *nearest - frame - m_inputOffset;
    }

    Played m_reference;
    REFERENCE_TIME m_inputOffset = 0;
    REFERENCE_TIME m_referenceStart = 0;
    REFERENCE_TIME m_inputEnd = 0;
};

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
    for (const REFERENCE_TIME frame : played.frames) {
        const QMRateMapPoint& segment = SegmentAtOutput(map, frame);
        const REFERENCE_TIME added = AddedOffset(frame, played.beeps);
        if (added == kPairReach) {
            // Only a rate that skips input may lose a beep.
            EXPECT_GT(segment.rate, kFastestRateKeepingBeeps) << "no beep at frame " << frame;
            continue;
        }
        const bool steady = segment.input == 0 || frame - segment.output >= kSettleTime;
        RecordProperty("offset_at_" + std::to_string(frame / kMs) + "ms",
                       std::to_string(added / 10) + "us");
        EXPECT_LE(std::llabs(added), steady ? kSteadyOffset : kLargestOffset)
            << "frame " << frame << " at " << segment.rate << "x";
    }

    EXPECT_EQ(-1, FirstBreakInTimeLine(played.sound)) << "a gap or an overlap";
    // The sound ends where the map the picture follows puts the input's end.
    EXPECT_NEAR(static_cast<double>(MapInput(map, m_inputEnd)),
                static_cast<double>(played.sound.back().stop), static_cast<double>(kMs));
    for (size_t i = 1; i < map.size(); ++i) {
        const double reach =
            static_cast<double>(kStepWindow) * std::max(map[i].rate, map[i - 1].rate);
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
