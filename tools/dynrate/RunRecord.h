#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "dynrate/AudioTimeline.h"
#include "dynrate/RateSchedule.h"
#include "dynrate/SyncFigures.h"
#include "dynrate/Timeline.h"

// Everything a finished run hands to its files.
struct RunRecord {
    std::string clip;
    std::vector<TimelineEntry> samples; // the ones that played, in order
    std::vector<CRateSchedule::Change> schedule;
    std::vector<REFERENCE_TIME> qualityMessageTimes; // input times
    long framesSkipped = 0;  // after the filter asked upstream to skip frames
    long inputGapFrames = 0; // missing from the clip itself
    bool hasAudio = false;   // the sound played beside the picture
    AudioRun audio;
    std::vector<AudioMapEntry> audioMap; // where each sound input sample went
    SyncFigures sync;
};

// Each answers false with the reason in `error`. Files are written with LF line endings.
bool WriteCsvFile(const std::wstring& path, const RunRecord& run, std::string* error);
bool WriteJsonFile(const std::wstring& path, const RunRecord& run, std::string* error);
// Output time against input time, the rate segments and the gaps in the input shaded and
// labelled, the quality messages as ticks; the axes end at the data. With sound, its time
// line too, and below a panel of the offset between sound and picture over output time.
bool WritePlotFile(const std::wstring& path, const RunRecord& run, std::string* error);
