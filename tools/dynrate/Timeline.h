#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstdio>
#include <vector>

#include "dynrate/AppliedChange.h"
#include "dynrate/SampleTimes.h"
#include "platform/CritSec.h"

// One sample as it entered and as it left the rate filter.
struct TimelineEntry {
    SampleTimes input;
    SampleTimes output;
    double rate = 1.0;   // the rate in force at its input start
    unsigned change = 0; // the applied entry that set it
    bool hasOutput = false;
    bool followsGap = false; // the input has a gap before this sample
};

// The time line of a run: input times recorded before the rate filter, output times after
// it, matched by order (the filter passes every sample, in order). Prints one line per
// sample as its output arrives, and the summary of the samples that played.
class CTimeline {
public:
    CTimeline(std::FILE* out, bool printSamples);

    void AddInput(const SampleTimes& times);
    // Pairs the times with the oldest input that has no output yet, gives it the rate in
    // force at its input start by `applied` (a change made later lands past the sample, which
    // the filter has mapped) and prints the line.
    const TimelineEntry& AddOutput(const SampleTimes& times,
                                   const std::vector<AppliedChange>& applied);

    // Lines that describe events between samples.
    void PrintNote(const char* format, ...);
    // Quality messages ask upstream to skip frames; a source that does leaves gaps in the
    // input times, counted here in frames. Gaps before the first message are the clip's own.
    // `qualityMessageTimes`: the input stops at which the messages passed.
    void PrintSummary(const std::vector<REFERENCE_TIME>& qualityMessageTimes) const;
    // The samples that reached the end, in order.
    std::vector<TimelineEntry> PlayedEntries() const;
    size_t PlayedCount() const;
    // The input stop of the latest sample that reached the end; 0 before the first.
    REFERENCE_TIME PlayedInputStop() const;

private:
    void PrintEntry(size_t index, const TimelineEntry& entry);
    // From the first start to the last stop of the samples that reached the end and carried
    // times; a sample refused at the frame limit did not play.
    static REFERENCE_TIME Span(const std::vector<TimelineEntry>& entries,
                               SampleTimes TimelineEntry::*times);

    mutable CCritSec m_lock{"Timeline.h: CTimeline.m_lock"};
    std::FILE* m_out;
    bool m_printSamples;
    std::vector<TimelineEntry> m_entries;
    size_t m_outputs = 0;
};
