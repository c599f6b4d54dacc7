#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "dynrate/Timeline.h"

// Frames missing from the input before `entries[index]`, from the gap and its duration.
long MissingFramesBefore(const std::vector<TimelineEntry>& entries, size_t index);

// Whether the filter had asked upstream to skip frames before the sample after the gap at
// `index` arrived: only then is the gap a skip, not one of the clip's own (a variable frame
// rate). `qualityMessageTimes` are the input stops at which the messages passed.
bool SkipAskedBefore(const std::vector<TimelineEntry>& entries, size_t index,
                     const std::vector<REFERENCE_TIME>& qualityMessageTimes);

// The frames missing from the input of the samples that played, told apart.
struct MissingFrames {
    long skipped = 0;   // after the filter asked upstream to skip frames
    long inputGaps = 0; // gaps of the clip's own
};

MissingFrames CountMissingFrames(const std::vector<TimelineEntry>& entries,
                                 const std::vector<REFERENCE_TIME>& qualityMessageTimes);
