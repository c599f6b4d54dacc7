#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "dynrate/SampleTimes.h"
#include "media/AudioFormat.h"
#include "platform/CritSec.h"

// A sound sample as it entered the audio tempo filter.
struct AudioInputEntry {
    SampleTimes times;
    long bytes = 0;
    // The entry in force at its input start, by the changes as they applied; set after the
    // run (a change may land inside the sample: its frames from there play at the next).
    double rate = 1.0;
    unsigned change = 0;
};

// A sound sample as it left the filter.
struct AudioOutputEntry {
    SampleTimes times;
    long bytes = 0;
};

// The sound of a run: its format and its samples on both sides of the filter, which do not
// pair up (the filter re-buffers), in order.
struct AudioRun {
    AudioFormat format;
    std::vector<AudioInputEntry> inputs;
    std::vector<AudioOutputEntry> outputs;
};

// Collects the sound's samples from both streaming sides while the graph plays.
class CAudioTimeline {
public:
    void SetFormat(const AudioFormat& format);
    void AddInput(const AudioInputEntry& entry);
    void AddOutput(const SampleTimes& times, long bytes);
    // The sound ends at this output time. Without a clock it may have run past it already:
    // the samples that start there or later do not count.
    void EndAt(REFERENCE_TIME outputTime);
    // The run up to the end; `keptBytes`: the output bytes of its samples.
    AudioRun Run(uint64_t* keptBytes = nullptr) const;

private:
    mutable CCritSec m_lock{"AudioTimeline.h: CAudioTimeline.m_lock"};
    AudioRun m_run;
    bool m_hasEnd = false;
    REFERENCE_TIME m_end = 0;
};
