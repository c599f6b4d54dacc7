/*
 * Turns the text dynrate prints into a HostOutput, one line at a time. Each line is tried against
 * a chain of scanf patterns and the first that fits takes it: the sample pattern, then the
 * sound's, then the graph and summary ones. A line that fits none is counted and otherwise
 * ignored, so a changed wording shows up as a field still at its default, not as an error. Lists
 * grow with each match, while a repeated summary line overwrites the earlier value.
 */
#include "dynrate/HostOutput.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// One millisecond is 10000 units. Rounding matters because a decimal such as 33.3667 has no exact
// double: the product may fall just below 333667, and a plain cast would cut it to 333666.
REFERENCE_TIME FromMilliseconds(double ms) {
    return static_cast<REFERENCE_TIME>(std::llround(ms * 10000.0));
}

bool StartsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The sound's summary and notes; false for any other line.
bool ParseSoundLine(const std::string& line, HostOutput* output) {
    double rate, ms, input, asked, largest, mean;
    long in, out;
    long long framesIn, framesOut, expected;
    char entry[64];
    // The number of converted fields tells two kinds of note apart: 3 when the text ends after the
    // input time, 4 when the linked filters' wording and the asked time follow.
    const int noteFields = std::sscanf(line.c_str(),
                                       "rate %lf from output %lf ms (input %lf ms) for picture "
                                       "and sound, asked at input %lf ms",
                                       &rate, &ms, &input, &asked);
    if (noteFields >= 3) {
        // The text gives the output time first, the struct the input time, hence the swapped
        // order.
        output->rateNotes.push_back({rate, FromMilliseconds(input), FromMilliseconds(ms),
                                     noteFields == 4,
                                     noteFields == 4 ? FromMilliseconds(asked) : 0});
    } else if (StartsWith(line, "sound: ")) {
        output->soundLines.push_back(line);
    } else if (std::sscanf(line.c_str(), "audio samples: %ld in, %ld out", &in, &out) == 2) {
        output->audioSamplesIn = in;
        output->audioSamplesOut = out;
    } else if (std::sscanf(line.c_str(), "audio frames: %lld in, %lld out (%lld", &framesIn,
                           &framesOut, &expected) == 3) {
        output->audioFramesIn = framesIn;
        output->audioFramesOut = framesOut;
        output->audioFramesExpected = expected;
    } else if (std::sscanf(line.c_str(), "audio output duration: %lf ms", &ms) == 1) {
        output->audioOutputDuration = FromMilliseconds(ms);
    } else if (std::sscanf(line.c_str(),
                           "sync (sound minus picture, above 0 the sound is late): largest %lf ms "
                           "at output %lf ms, mean distance %lf ms",
                           &largest, &ms, &mean) == 3) {
        // An offset of 0.0 is a valid result, so this flag, not the number, tells that the line
        // was there.
        output->hasSync = true;
        output->largestOffsetMs = largest;
        output->meanDistanceMs = mean;
    } else if (std::sscanf(line.c_str(),
                           "sync at %63[^:]: %lf ms at output %lf ms (both streams at %lfx from "
                           "input %lf ms)",
                           entry, &ms, &largest, &rate, &input) == 5) {
        // Here `ms` holds the offset and `largest` the output time, which is dropped. The entry is
        // the text before the colon, limited to 63 characters so that it fits the buffer with its
        // terminator.
        output->syncEntries.push_back({entry, true, ms, input});
    } else if (std::sscanf(line.c_str(),
                           "sync at %63[^:]: not measured (both streams at %lfx from input %lf ms",
                           entry, &rate, &input) == 3) {
        output->syncEntries.push_back({entry, false, 0.0, input});
    } else {
        return false;
    }
    return true;
}

} // namespace

HostOutput ParseHostOutput(const std::string& text) {
    HostOutput output;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline removes the LF alone; a CR left on would end up in the stored graph and sound
        // lines.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++output.lineCount;
        HostSample sample;
        double inStart, inStop, outStart, outStop, ms, rate;
        long count;
        // All six fields must convert. A partial match may have filled part of `sample`, but that
        // is a fresh object for each line and is dropped.
        if (std::sscanf(line.c_str(), "%u in %lf .. %lf ms out %lf .. %lf ms rate %lf",
                        &sample.index, &inStart, &inStop, &outStart, &outStop, &sample.rate) == 6) {
            sample.inStart = FromMilliseconds(inStart);
            sample.inStop = FromMilliseconds(inStop);
            sample.outStart = FromMilliseconds(outStart);
            sample.outStop = FromMilliseconds(outStop);
            output.samples.push_back(sample);
        } else if (ParseSoundLine(line, &output)) {
            continue;
        } else if (StartsWith(line, "graph: ")) {
            output.graphLines.push_back(line);
        } else if (std::sscanf(line.c_str(), "graph duration at rate %lf: %lf ms", &rate, &ms) ==
                   2) {
            output.graphDuration = FromMilliseconds(ms);
        } else if (std::sscanf(line.c_str(), "samples: %ld", &count) == 1) {
            output.playedSamples = count;
        } else if (std::sscanf(line.c_str(), "input duration: %lf ms", &ms) == 1) {
            output.inputDuration = FromMilliseconds(ms);
        } else if (std::sscanf(line.c_str(), "output duration: %lf ms", &ms) == 1) {
            output.outputDuration = FromMilliseconds(ms);
        } else if (std::sscanf(line.c_str(), "quality messages sent upstream: %ld", &count) == 1) {
            output.qualityMessages = count;
        }
    }
    return output;
}
