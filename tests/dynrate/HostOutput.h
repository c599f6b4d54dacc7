#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

// One sample line of dynrate's time line.
struct HostSample {
    unsigned index = 0;
    REFERENCE_TIME inStart = 0;
    REFERENCE_TIME inStop = 0;
    REFERENCE_TIME outStart = 0;
    REFERENCE_TIME outStop = 0;
    double rate = 0.0;
};

// dynrate's printed time line, read back; times in 100 ns units.
struct HostOutput {
    std::vector<std::string> graphLines; // "graph: ..." lines
    // What the graph manager's IMediaSeeking reported before playing; -1 when missing.
    REFERENCE_TIME graphDuration = -1;
    std::vector<HostSample> samples;
    long playedSamples = -1; // from the summary; -1 when missing
    REFERENCE_TIME inputDuration = -1;
    REFERENCE_TIME outputDuration = -1;
    long qualityMessages = -1;
    int lineCount = 0;
};

HostOutput ParseHostOutput(const std::string& text);
