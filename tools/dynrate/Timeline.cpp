/*
 * Pairs the sample times seen before the rate filter with those seen after it, and prints them.
 * AddInput appends an entry and AddOutput completes the oldest one still open. m_outputs is both
 * the number of completed entries and the index of the next, so entries below it have an output
 * and those from it on do not. The public methods hold m_lock while they work, and PrintEntry and
 * Span count on their caller for that.
 */
#include "dynrate/Timeline.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include "dynrate/InputGaps.h"
#include "dynrate/TimeText.h"

CTimeline::CTimeline(std::FILE* out, bool printSamples)
    : m_out(out), m_printSamples(printSamples) {}

void CTimeline::AddInput(const SampleTimes& times) {
    CAutoLock lock(&m_lock);
    TimelineEntry entry;
    entry.input = times;
    m_entries.push_back(entry);
}

// Returns copies, so the caller can go on using them while new samples arrive.
std::vector<TimelineEntry> CTimeline::PlayedEntries() const {
    CAutoLock lock(&m_lock);
    std::vector<TimelineEntry> played;
    for (const TimelineEntry& entry : m_entries) {
        if (entry.hasOutput) {
            played.push_back(entry);
        }
    }
    return played;
}

size_t CTimeline::PlayedCount() const {
    CAutoLock lock(&m_lock);
    return m_outputs;
}

REFERENCE_TIME CTimeline::PlayedInputStop() const {
    CAutoLock lock(&m_lock);
    // Walks back from the newest output past samples without times: if the third of three has
    // none, the second one's stop is returned.
    for (size_t i = m_outputs; i > 0; --i) {
        const SampleTimes& input = m_entries[i - 1].input;
        if (input.hasTimes) {
            return input.stop;
        }
    }
    return 0;
}

// The reference points into m_entries, and appending may move the vector's storage, so it must not
// be kept past the next added sample.
const TimelineEntry& CTimeline::AddOutput(const SampleTimes& times,
                                          const std::vector<AppliedChange>& applied) {
    CAutoLock lock(&m_lock);
    if (m_outputs == m_entries.size()) {
        // A sample that bypassed the probe: shown without input times.
        m_entries.emplace_back();
    }
    const size_t index = m_outputs++;
    TimelineEntry& entry = m_entries[index];
    entry.output = times;
    entry.hasOutput = true;
    // Without an input time the sample cannot be placed among the changes; INT64_MAX asks for the
    // rate in force after all of them.
    const RateInForce inForce =
        entry.input.hasTimes ? RateAt(applied, entry.input.start) : RateAt(applied, INT64_MAX);
    entry.rate = inForce.rate;
    entry.change = inForce.change;
    entry.followsGap = MissingFramesBefore(m_entries, index) > 0;
    PrintEntry(index, entry);
    return entry;
}

void CTimeline::PrintEntry(size_t index, const TimelineEntry& entry) {
    if (!m_printSamples) {
        return;
    }
    const auto text = [](const SampleTimes& times, bool start) {
        return times.hasTimes ? FormatMilliseconds(start ? times.start : times.stop)
                              : std::string("-");
    };
    // The strings are temporaries that live until the end of this full expression, so their
    // c_str() pointers hold for the call.
    std::fprintf(m_out, "%6u  in %12s .. %12s ms   out %12s .. %12s ms   rate %g\n",
                 static_cast<unsigned>(index), text(entry.input, true).c_str(),
                 text(entry.input, false).c_str(), text(entry.output, true).c_str(),
                 text(entry.output, false).c_str(), entry.rate);
}

// Prints only when sample lines are printed as well. The arguments must match the printf format,
// and no newline is added.
void CTimeline::PrintNote(const char* format, ...) {
    CAutoLock lock(&m_lock);
    if (!m_printSamples) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(m_out, format, arguments);
    va_end(arguments);
}

// Prints whether or not sample lines are on. The sample count is that of the outputs, so inputs
// that never came out are not in it.
void CTimeline::PrintSummary(const std::vector<REFERENCE_TIME>& qualityMessageTimes) const {
    CAutoLock lock(&m_lock);
    std::fprintf(m_out, "samples: %u\n", static_cast<unsigned>(m_outputs));
    std::fprintf(m_out, "input duration: %s ms\n",
                 FormatMilliseconds(Span(m_entries, &TimelineEntry::input)).c_str());
    std::fprintf(m_out, "output duration: %s ms\n",
                 FormatMilliseconds(Span(m_entries, &TimelineEntry::output)).c_str());
    std::fprintf(m_out, "quality messages sent upstream: %u\n",
                 static_cast<unsigned>(qualityMessageTimes.size()));
    const MissingFrames missing = CountMissingFrames(m_entries, qualityMessageTimes);
    std::fprintf(m_out, "frames skipped upstream: %ld\n", missing.skipped);
    if (missing.inputGaps > 0) {
        std::fprintf(m_out,
                     "gaps in the input: %ld frames (the clip's own: the filter had not asked "
                     "to skip frames)\n",
                     missing.inputGaps);
    }
    std::fprintf(m_out, "(above 3x the filter asks upstream to skip frames; a source or decoder "
                        "that does leaves gaps in the input times)\n");
    std::fflush(m_out);
}

// `member` selects the input or the output times, so one loop serves both durations.
REFERENCE_TIME CTimeline::Span(const std::vector<TimelineEntry>& entries,
                               SampleTimes TimelineEntry::*member) {
    bool any = false;
    REFERENCE_TIME first = 0;
    REFERENCE_TIME last = 0;
    for (const TimelineEntry& entry : entries) {
        const SampleTimes& times = entry.*member;
        if (!entry.hasOutput || !times.hasTimes) {
            continue;
        }
        // The first timed sample seeds both ends. For samples from 2000000 to 6000000 the span is
        // 4000000; a minimum seeded with 0 would make it 6000000.
        first = any ? std::min(first, times.start) : times.start;
        last = any ? std::max(last, times.stop) : times.stop;
        any = true;
    }
    return any ? last - first : 0;
}
