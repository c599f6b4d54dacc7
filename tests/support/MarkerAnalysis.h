#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "support/MarkerSink.h"

// What the marker clips' sinks recorded, read as a viewer would see and hear it: the output
// times of the white frames and of the beeps' onsets, paired into offsets of the sound
// against the picture, the sound's time line and its largest steps.

// Output starts of the white frames (each the first white one after a dark one).
std::vector<REFERENCE_TIME> WhiteFrameTimes(const std::vector<MarkerRecord>& frames);

// Output times of the beeps' onsets: the first value at `threshold` or above after a quiet
// stretch of `quietSeconds`, timed from the start of the sample it is in.
std::vector<REFERENCE_TIME> BeepTimes(const std::vector<MarkerRecord>& records,
                                      const std::vector<float>& sound, DWORD samplesPerSecond,
                                      double threshold, double quietSeconds);

// One beep against its frame: the beep's output time minus the frame's.
struct MarkerOffset {
    REFERENCE_TIME frame;
    REFERENCE_TIME offset;
};

// Each white frame with the beep nearest to it in output time; false, and the pairs made so
// far, when a frame has no beep within `reach` or the counts differ.
bool PairMarkers(const std::vector<REFERENCE_TIME>& frames,
                 const std::vector<REFERENCE_TIME>& beeps, REFERENCE_TIME reach,
                 std::vector<MarkerOffset>* offsets);

// The first sample whose start is not the stop of the one before it (a gap or an overlap of
// the sound's time line), or -1 when every one is.
long FirstBreakInTimeLine(const std::vector<MarkerRecord>& records);

// The largest step between neighbouring values of the sound from output time `from` to
// `to`, the sound's first frame playing at `soundStart`.
double LargestStep(const std::vector<float>& sound, DWORD samplesPerSecond,
                   REFERENCE_TIME soundStart, REFERENCE_TIME from, REFERENCE_TIME to);
