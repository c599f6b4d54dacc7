/*
 * Prints the sound's part of the closing summary from figures that were worked out beforehand. It
 * starts with sample and frame counts, setting the frames that came out beside those expected from
 * the applied rates, and goes on to the output duration. The distance between sound and picture
 * follows, first over the run, then for each schedule entry.
 */
#include "dynrate/AudioSummary.h"

#include <algorithm>
#include <string>

#include "dynrate/TimeText.h"

namespace {

// Measures from the earliest start to the latest stop, so gaps count: samples at 0 to 100 ms and
// 150 to 250 ms give 250 ms. Samples without times are passed over, and with no timed sample the
// span is 0.
REFERENCE_TIME OutputSpan(const AudioRun& audio) {
    bool any = false;
    REFERENCE_TIME first = 0;
    REFERENCE_TIME last = 0;
    for (const AudioOutputEntry& entry : audio.outputs) {
        if (!entry.times.hasTimes) {
            continue;
        }
        first = any ? std::min(first, entry.times.start) : entry.times.start;
        last = any ? std::max(last, entry.times.stop) : entry.times.stop;
        any = true;
    }
    return last - first;
}

// %g drops trailing zeros: 2.0 prints as "2" and 1.5 as "1.5".
std::string RateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

std::string EntryText(const CRateSchedule::Change& change) {
    return FormatSeconds(change.outputTime) + "=" + RateText(change.rate);
}

} // namespace

void PrintAudioSummary(std::FILE* out, const AudioRun& audio,
                       const std::vector<AppliedChange>& applied, const SyncFigures& sync) {
    std::fprintf(out, "audio samples: %u in, %u out\n", static_cast<unsigned>(audio.inputs.size()),
                 static_cast<unsigned>(audio.outputs.size()));
    std::fprintf(out, "audio frames: %lld in, %lld out (%lld at the rates in force)\n",
                 static_cast<long long>(AudioInputFrames(audio)),
                 static_cast<long long>(AudioOutputFrames(audio)),
                 static_cast<long long>(ExpectedAudioOutputFrames(audio, applied)));
    std::fprintf(out, "audio output duration: %s ms\n",
                 FormatMilliseconds(OutputSpan(audio)).c_str());
    // Without points the largest and mean offsets have nothing behind them, so neither they nor
    // the lines per entry are printed.
    if (sync.points.empty()) {
        std::fprintf(out, "sync: not measured (no sound sample lies within the picture's input "
                          "times)\n");
        return;
    }
    std::fprintf(out,
                 "sync (sound minus picture, above 0 the sound is late): largest %s ms at "
                 "output %s ms, mean distance %s ms over %u sound samples\n",
                 FormatMilliseconds(sync.largest.Offset()).c_str(),
                 FormatMilliseconds(sync.largest.audioOutput).c_str(),
                 FormatMilliseconds(static_cast<REFERENCE_TIME>(sync.meanAbsoluteOffset)).c_str(),
                 static_cast<unsigned>(sync.points.size()));
    for (const ChangeSync& change : sync.changes) {
        const std::string entry = EntryText(change.change.entry);
        const std::string where = RateText(change.change.entry.rate) + "x from input " +
                                  FormatMilliseconds(change.change.input) + " ms";
        // The offset and its output time are used only for a measured entry; the others still get
        // a line that gives the reason.
        if (change.measured) {
            std::fprintf(out, "sync at %s: %s ms at output %s ms (both streams at %s)\n",
                         entry.c_str(), FormatMilliseconds(change.offset).c_str(),
                         FormatMilliseconds(change.outputTime).c_str(), where.c_str());
        } else {
            std::fprintf(out,
                         "sync at %s: not measured (both streams at %s, where no sound played "
                         "beside the picture)\n",
                         entry.c_str(), where.c_str());
        }
    }
    std::fflush(out);
}
