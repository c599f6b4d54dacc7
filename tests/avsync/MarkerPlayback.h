#pragma once
// What the marker sinks saw of one run, and the run at 1x that shows the input's own offset
// of sound against picture, for the tests that measure the filters' offset against it.
#include <vector>

#include "avsync/MarkerGraph.h"
#include "support/MarkerAnalysis.h"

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

struct Played {
    std::vector<REFERENCE_TIME> frames;
    std::vector<REFERENCE_TIME> beeps;
    std::vector<MarkerRecord> sound;
    std::vector<float> values;
    DWORD samplesPerSecond = 0;
};

// Input time `time` through the shared map.
REFERENCE_TIME MapInput(const std::vector<QMRateMapPoint>& map, REFERENCE_TIME time);

// The segment of the shared map that output time `time` lies in.
const QMRateMapPoint& SegmentAtOutput(const std::vector<QMRateMapPoint>& map, REFERENCE_TIME time);

class MarkerPlayback : public MarkerGraph {
protected:
    Played Read() const;

    // The clip at 1x without a clock from `from` (input time), the filters passing it
    // through: the input as it comes from the splitter, whose sound may lag its picture by a
    // decoder's delay of its own, the same for every marker; after a seek into compressed
    // sound the first marker's may differ, where the decoder starts again. Leaves the graph
    // stopped at the start.
    void PlayReference(REFERENCE_TIME from = 0, size_t markers = kMarkers);

    // The offset the filters add to the input's at marker `marker`: the beep's output time
    // minus its frame's, less what `map` makes of the reference's (an offset of the input
    // plays at the rate, like every interval); kPairReach when no beep lies within reach.
    REFERENCE_TIME AddedOffset(size_t marker, REFERENCE_TIME frame,
                               const std::vector<REFERENCE_TIME>& beeps,
                               const std::vector<QMRateMapPoint>& map) const;

    // Each frame's added offset within the goal of its segment of `map` (steady a settling
    // time after a change point, or in the first segment); a beep may be missing only where
    // the rate skips input. Records the offsets as test properties.
    void ExpectOffsetsWithinGoals(const Played& played, const std::vector<QMRateMapPoint>& map);

    Played m_reference;
    // The reference's markers: each frame's input time and its beep's offset.
    std::vector<MarkerOffset> m_inputOffsets;
    REFERENCE_TIME m_referenceStart = 0;
    REFERENCE_TIME m_inputEnd = 0;
};
