#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "dynrate/AppliedChange.h"
#include "dynrate/AudioTimeline.h"
#include "dynrate/Timeline.h"

// Gives each sound sample the entry in force at its input start (a sample without times
// the one its predecessor ended at). `applied`: the entries as they applied, the initial
// rate first, with the input time where each took effect.
void AssignAudioRates(const std::vector<AppliedChange>& applied, AudioRun* audio);

// Where each sound sample's input start lands in output time, by the shared map: output
// frames follow input frames at the rate in force for each frame (a change point inside a
// sample splits it at the nearest frame, as the audio filter does), from the first output
// sample's start. One entry per input sample; `hasTimes` false where the sample carried none
// or no sound came out.
struct AudioMapEntry {
    bool hasTimes = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
};
std::vector<AudioMapEntry> MapAudioInputs(const AudioRun& audio,
                                          const std::vector<AppliedChange>& applied);

// Output frames the audio filter makes of the input: round(N / rate) for the N input frames
// of each applied entry, summed.
int64_t ExpectedAudioOutputFrames(const AudioRun& audio, const std::vector<AppliedChange>& applied);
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

// The offset at the first sound sample that plays at an applied entry's rate.
struct ChangeSync {
    AppliedChange change;
    bool measured = false; // false when no sound sample within the picture played at it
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

// `audio` with its rates assigned; the picture's output time at a sound sample's input start
// comes from the picture's samples, bent at a change point inside a sample as the map bends.
SyncFigures MeasureSync(const std::vector<TimelineEntry>& video, const AudioRun& audio,
                        const std::vector<AppliedChange>& applied);
