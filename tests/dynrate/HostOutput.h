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

// A rate change as a note of the time line says it took effect.
struct HostRateNote {
    double rate = 0.0;
    REFERENCE_TIME input = 0;  // the input time it applied from
    REFERENCE_TIME output = 0; // the output time there
    // Linked filters: both streams changed there, asked after the picture's input here.
    bool linked = false;
    REFERENCE_TIME askedInput = 0;
};

// One "sync at ENTRY: ..." line of the summary.
struct HostSyncEntry {
    std::string entry; // "1s=2"
    bool measured = false;
    double offsetMs = 0.0;
    double changeInputMs = -1.0; // where both streams took the entry's rate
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
    // The sound's lines; -1 where missing.
    std::vector<std::string> soundLines; // "sound: <chain>"
    std::vector<HostRateNote> rateNotes;
    long audioSamplesIn = -1;
    long audioSamplesOut = -1;
    long long audioFramesIn = -1;
    long long audioFramesOut = -1;
    long long audioFramesExpected = -1; // round(N / rate) per segment, summed
    REFERENCE_TIME audioOutputDuration = -1;
    bool hasSync = false;
    double largestOffsetMs = 0.0;
    double meanDistanceMs = 0.0;
    std::vector<HostSyncEntry> syncEntries;
};

HostOutput ParseHostOutput(const std::string& text);
