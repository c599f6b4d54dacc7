/*
 * Turns the records of the marker sinks into times and measurements for checking audio and video
 * sync. White frames and beep onsets are found separately, each as a list of output times, and
 * PairMarkers then matches the two lists. The other functions look at the sound alone, for breaks
 * in its time line and for jumps between values. Nothing is kept between calls.
 */
#include "support/MarkerAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Bytes of a white frame average far above this in every uncompressed format, and those of
// a black one far below it.
constexpr double kWhiteMeanByte = 150.0;
// REFERENCE_TIME counts units of 100 nanoseconds.
constexpr int64_t kUnitsPerSecond = 10000000;

REFERENCE_TIME Distance(REFERENCE_TIME a, REFERENCE_TIME b) {
    return a > b ? a - b : b - a;
}

} // namespace

std::vector<REFERENCE_TIME> WhiteFrameTimes(const std::vector<MarkerRecord>& frames) {
    std::vector<REFERENCE_TIME> times;
    bool previousWhite = false;
    for (const MarkerRecord& frame : frames) {
        // In YUY2, white with luma 235 and chroma 128 averages 181.5, and black with luma 16
        // averages 72. A frame without a time counts as dark, so a white one after it starts a new
        // entry.
        const bool white = frame.timed && frame.meanByte > kWhiteMeanByte;
        if (white && !previousWhite) {
            times.push_back(frame.start);
        }
        previousWhite = white;
    }
    return times;
}

std::vector<REFERENCE_TIME> BeepTimes(const std::vector<MarkerRecord>& records,
                                      const std::vector<float>& sound, DWORD samplesPerSecond,
                                      double threshold, double quietSeconds) {
    std::vector<REFERENCE_TIME> times;
    const auto quietFrames = static_cast<size_t>(quietSeconds * samplesPerSecond);
    // Starts as if quiet had gone before, so a beep at the very first value is found. The run
    // carries on across records.
    size_t quietRun = quietFrames;
    for (const MarkerRecord& record : records) {
        for (size_t i = 0; i < record.frames; ++i) {
            const size_t frame = record.firstFrame + i;
            // Stops where the sound ends, should the records describe more frames than were passed
            // in.
            if (frame >= sound.size()) {
                return times;
            }
            if (std::fabs(sound[frame]) < threshold) {
                ++quietRun;
                continue;
            }
            if (quietRun >= quietFrames && record.timed) {
                // With a record starting at 5,000,000, i = 2400 and 48000 frames a second, the
                // onset is 5,000,000 + 500,000 = 5,500,000.
                times.push_back(record.start + static_cast<REFERENCE_TIME>(i) * kUnitsPerSecond /
                                                   static_cast<REFERENCE_TIME>(samplesPerSecond));
            }
            // Any loud value restarts the count, so the short dips within a beep's wave do not
            // look like new onsets.
            quietRun = 0;
        }
    }
    return times;
}

bool PairMarkers(const std::vector<REFERENCE_TIME>& frames,
                 const std::vector<REFERENCE_TIME>& beeps, REFERENCE_TIME reach,
                 std::vector<MarkerOffset>* offsets) {
    offsets->clear();
    for (const REFERENCE_TIME frame : frames) {
        const auto nearest = std::min_element(beeps.begin(), beeps.end(),
                                              [frame](REFERENCE_TIME a, REFERENCE_TIME b) {
                                                  return Distance(a, frame) < Distance(b, frame);
                                              });
        // An empty beep list makes min_element return end, which must be tested before it is
        // dereferenced.
        if (nearest == beeps.end() || Distance(*nearest, frame) > reach) {
            return false;
        }
        // A positive offset means late sound: a frame at 10,000,000 and a beep at 10,200,000 give
        // 200,000, or 20 ms.
        offsets->push_back({frame, *nearest - frame});
    }
    return frames.size() == beeps.size();
}

long FirstBreakInTimeLine(const std::vector<MarkerRecord>& records) {
    for (size_t i = 1; i < records.size(); ++i) {
        // The match is exact, so a gap of a single unit is a break, and so is a sample without a
        // time. An empty or one-record list gives -1.
        if (!records[i].timed || records[i].start != records[i - 1].stop) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

double LargestStep(const std::vector<float>& sound, DWORD samplesPerSecond,
                   REFERENCE_TIME soundStart, REFERENCE_TIME from, REFERENCE_TIME to) {
    const auto frameAt = [&](REFERENCE_TIME time) {
        // Times before the sound are moved to its start and frames past its end are cut to its
        // size, so the indexes below stay in range.
        const int64_t frame = (std::max(time, soundStart) - soundStart) *
                              static_cast<int64_t>(samplesPerSecond) / kUnitsPerSecond;
        return std::min(static_cast<size_t>(frame), sound.size());
    };
    double largest = 0.0;
    // Starts one frame later because each value is compared with the one before it. A range of
    // fewer than two frames gives 0.0.
    for (size_t i = frameAt(from) + 1; i < frameAt(to); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(sound[i] - sound[i - 1])));
    }
    return largest;
}
