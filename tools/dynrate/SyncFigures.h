#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "dynrate/AudioTimeline.h"
#include "dynrate/RateSchedule.h"
#include "dynrate/Timeline.h"

// Where each sound sample's input start lands in output time, by the audio filter's map:
// output frames follow input frames at the rate each sample played at, from the first
// output sample's start. One entry per input sample; `hasTimes` false where the sample
// carried none or no sound came out.
struct AudioMapEntry {
    bool hasTimes = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
};
std::vector<AudioMapEntry> MapAudioInputs(const AudioRun& audio);

// Output frames the audio filter makes of the input: round(N / rate) for each run of input
// samples at one change of the schedule, summed.
int64_t ExpectedAudioOutputFrames(const AudioRun& audio);
int64_t AudioInputFrames(const AudioRun& audio);
int64_t AudioOutputFrames(const AudioRun& audio);

// One sound sample against the picture: both output times of its input start.
struct SyncPoint {
    REFERENCE_TIME input = 0;
    REFERENCE_TIME audioOutput = 0;
    REFERENCE_TIME videoOutput = 0;
    // Sound minus picture: above 0 the sound comes later.
    REFERENCE_TIME Offset() const { return audioOutput - videoOutput; }
};

// The offset once both streams play at a schedule entry's rate.
struct ChangeSync {
    CRateSchedule::Change change;
    bool measured = false; // false when a stream had ended before it
    REFERENCE_TIME offset = 0;
    REFERENCE_TIME outputTime = 0; // the sound's output time where it was measured
};

// How far the sound's output map lies from the picture's over the run.
struct SyncFigures {
    std::vector<SyncPoint> points; // where both maps are known, in order
    SyncPoint largest;             // the point of the largest offset either way
    double meanAbsoluteOffset = 0.0;
    std::vector<ChangeSync> changes;
};

// `applied`: the schedule entries in the order they applied, the first one the initial
// rate (change 0); an entry's index is its change number in the samples.
SyncFigures MeasureSync(const std::vector<TimelineEntry>& video, const AudioRun& audio,
                        const std::vector<CRateSchedule::Change>& applied);
