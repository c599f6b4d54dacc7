/*
 * Turns the text that dynrate prints back into numbers the tests can compare. Each line is tried
 * against one known form after another, and the first that fits fills its part of the result. A
 * line that fits none is counted and otherwise ignored, so a missing figure shows up as the -1 it
 * started with.
 */
#include "dynrate/HostOutput.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

REFERENCE_TIME FromMilliseconds(double ms) {
    return static_cast<REFERENCE_TIME>(std::llround(ms * 10000.0));
}

// A line shorter than the prefix compares as unequal, so it needs no length check of its own.
bool StartsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

} // namespace

HostOutput ParseHostOutput(const std::string& text) {
    HostOutput output;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++output.lineCount;
        HostSample sample;
        double inStart, inStop, outStart, outStop, ms, rate;
        long count;
        // A partial match may already have written into sample; it is added to the list only when
        // all six values were read, and each line starts with a new one.
        if (std::sscanf(line.c_str(), "%u in %lf .. %lf ms out %lf .. %lf ms rate %lf",
                        &sample.index, &inStart, &inStop, &outStart, &outStop, &sample.rate) == 6) {
            sample.inStart = FromMilliseconds(inStart);
            sample.inStop = FromMilliseconds(inStop);
            sample.outStart = FromMilliseconds(outStart);
            sample.outStop = FromMilliseconds(outStop);
            output.samples.push_back(sample);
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
