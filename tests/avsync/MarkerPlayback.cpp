/*
 * Turns what the two sinks recorded into frame and beep times and checks the sound's offset
 * against the picture. PlayReference first plays the clip at 1x and keeps each marker's own
 * offset; after a run with rate changes, Read collects the new times and ExpectOffsetsWithinGoals
 * judges what the filters added. The shared rate map converts between input and output time, so
 * the reference's offsets can be compared with those of the changed run.
 */
#include "avsync/MarkerPlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Beeps of 0.5 over a 0.1 tone: an onset is the first value above 0.3 after 200 ms below.
constexpr double kBeepThreshold = 0.3;
constexpr double kQuietSeconds = 0.2;

} // namespace

// The map must not be empty, or size() - 1 wraps round. With segments {input 0, output 0, 2x} and
// {input 2 s, output 1 s, 1x}, input 1 s gives 0.5 s and input 3 s gives 2 s.
REFERENCE_TIME MapInput(const std::vector<QMRateMapPoint>& map, REFERENCE_TIME time) {
    size_t index = map.size() - 1;
    while (index > 0 && time < map[index].input) {
        --index;
    }
    const QMRateMapPoint& point = map[index];
    return point.output + static_cast<REFERENCE_TIME>(
                              std::llround(static_cast<double>(time - point.input) / point.rate));
}

// Returns a reference into `map`, which must outlive it and must not be empty. A time exactly on a
// change point belongs to the later segment.
const QMRateMapPoint& SegmentAtOutput(const std::vector<QMRateMapPoint>& map, REFERENCE_TIME time) {
    size_t index = map.size() - 1;
    while (index > 0 && time < map[index].output) {
        --index;
    }
    return map[index];
}

Played MarkerPlayback::Read() const {
    Played played;
    played.frames = WhiteFrameTimes(m_videoSink->Records());
    played.sound = m_audioSink->Records();
    played.values = m_audioSink->Sound();
    played.samplesPerSecond = m_audioSink->SamplesPerSecond();
    played.beeps = BeepTimes(played.sound, played.values, played.samplesPerSecond, kBeepThreshold,
                             kQuietSeconds);
    return played;
}

void MarkerPlayback::PlayReference(REFERENCE_TIME from, size_t markers) {
    ASSERT_NO_FATAL_FAILURE(SeekTo(from));
    ClearRecords();
    ASSERT_NO_FATAL_FAILURE(Run(false, {}, Through::Video));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd());
    m_reference = Read();
    ASSERT_NO_FATAL_FAILURE(Stop());
    ASSERT_NO_FATAL_FAILURE(SeekTo(0));
    ClearRecords();
    std::vector<MarkerOffset> offsets;
    ASSERT_TRUE(PairMarkers(m_reference.frames, m_reference.beeps, kPairReach, &offsets));
    ASSERT_EQ(markers, offsets.size());
    m_inputOffsets = offsets;
    // Times are in 100 ns units, so dividing by 10 gives microseconds.
    RecordProperty("input_offset_from_" + std::to_string(from / kMs) + "ms",
                   std::to_string(offsets.back().offset / 10) + "us");
    const size_t decoderStart = from == 0 ? 0 : 1;
    for (size_t i = decoderStart; i < offsets.size(); ++i) {
        // Every offset compared must lie within 1 ms of the last marker's, which a decoder's
        // restart doesn't touch.
        ASSERT_NEAR(static_cast<double>(offsets.back().offset),
                    static_cast<double>(offsets[i].offset), static_cast<double>(kMs))
            << "marker " << i;
    }
    m_referenceStart = m_reference.sound.front().start;
    m_inputEnd = m_reference.sound.back().stop;
}

REFERENCE_TIME MarkerPlayback::AddedOffset(size_t marker, REFERENCE_TIME frame,
                                           const std::vector<REFERENCE_TIME>& beeps,
                                           const std::vector<QMRateMapPoint>& map) const {
    const auto nearest =
        std::min_element(beeps.begin(), beeps.end(), [frame](REFERENCE_TIME a, REFERENCE_TIME b) {
            return std::llabs(a - frame) < std::llabs(b - frame);
        });
    if (nearest == beeps.end() || std::llabs(*nearest - frame) > kPairReach) {
        return kPairReach;
    }
    const MarkerOffset& input = m_inputOffsets[marker];
    // Mapping both ends scales the input's own offset by the rate: 20 ms at a steady 2x become 10
    // ms, so a beep heard 13 ms after its frame counts as 3 ms added.
    const REFERENCE_TIME mapped =
        MapInput(map, input.frame + input.offset) - MapInput(map, input.frame);
    return *nearest - frame - mapped;
}

void MarkerPlayback::ExpectOffsetsWithinGoals(const Played& played,
                                              const std::vector<QMRateMapPoint>& map) {
    ASSERT_EQ(m_inputOffsets.size(), played.frames.size());
    for (size_t marker = 0; marker < played.frames.size(); ++marker) {
        const REFERENCE_TIME frame = played.frames[marker];
        const QMRateMapPoint& segment = SegmentAtOutput(map, frame);
        const REFERENCE_TIME added = AddedOffset(marker, frame, played.beeps, map);
        // The value AddedOffset returns when no beep is within reach, not a measured offset.
        if (added == kPairReach) {
            // Only a rate that skips input may lose a beep.
            EXPECT_GT(segment.rate, kFastestRateKeepingBeeps) << "no beep at frame " << frame;
            continue;
        }
        // The first segment has no change before it, so the 10 ms goal holds at once. Later, a
        // frame 0.4 s after a change may be off by 40 ms, and one from 1 s on by 10 ms.
        const bool steady = segment.input == 0 || frame - segment.output >= kSettleTime;
        RecordProperty("offset_at_" + std::to_string(frame / kMs) + "ms",
                       std::to_string(added / 10) + "us");
        EXPECT_LE(std::llabs(added), steady ? kSteadyOffset : kLargestOffset)
            << "frame " << frame << " at " << segment.rate << "x";
    }
}
