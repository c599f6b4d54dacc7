/*
 * Estimates how many frames are absent between neighbouring input samples and sorts them by cause.
 * CountMissingFrames visits the samples that have output, but measures each gap from the entry
 * just before, whether or not that one had output.
 */
#include "dynrate/InputGaps.h"

#include <algorithm>

long MissingFramesBefore(const std::vector<TimelineEntry>& entries, size_t index) {
    if (index == 0 || !entries[index].input.hasTimes || !entries[index - 1].input.hasTimes) {
        return 0;
    }
    const TimelineEntry& entry = entries[index];
    const REFERENCE_TIME gap = entry.input.start - entries[index - 1].input.stop;
    const REFERENCE_TIME frame = entry.input.stop - entry.input.start;
    if (gap <= 0 || frame <= 0) {
        return 0;
    }
    // Adding half a frame rounds to the nearest count: with 40 ms frames, a gap of 80 ms gives 2
    // and one of 15 ms gives 0.
    return static_cast<long>((gap + frame / 2) / frame);
}

bool SkipAskedBefore(const std::vector<TimelineEntry>& entries, size_t index,
                     const std::vector<REFERENCE_TIME>& qualityMessageTimes) {
    if (index == 0 || qualityMessageTimes.empty()) {
        return false;
    }
    const REFERENCE_TIME firstAsked =
        *std::min_element(qualityMessageTimes.begin(), qualityMessageTimes.end());
    // With a first message at 100 ms, a gap after a sample ending at 80 ms is the clip's own, and
    // one after 120 ms is a skip.
    return firstAsked <= entries[index - 1].input.stop;
}

MissingFrames CountMissingFrames(const std::vector<TimelineEntry>& entries,
                                 const std::vector<REFERENCE_TIME>& qualityMessageTimes) {
    MissingFrames missing;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].hasOutput) {
            continue;
        }
        const long frames = MissingFramesBefore(entries, i);
        if (SkipAskedBefore(entries, i, qualityMessageTimes)) {
            missing.skipped += frames;
        } else {
            missing.inputGaps += frames;
        }
    }
    return missing;
}
