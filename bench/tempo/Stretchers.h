#pragma once
#include <vector>

#include "tempo/TempoFormat.h"

// One stretch of a whole signal (48 kHz stereo floats), fed in 10 ms pushes with the output
// pulled after each, as a filter would; `seconds` is the processor time of that loop alone.
struct StretchRun {
    std::vector<float> output;
    double seconds = 0.0;
};

// Our engine, with the signal in `type` (the output converted back to floats).
StretchRun RunEngine(const std::vector<float>& input, double rate, TempoSampleType type);

#ifdef QMV_BENCH_REFERENCE
// The reference stretcher library at its default settings.
StretchRun RunReference(const std::vector<float>& input, double rate);
#endif

// Processor time of the calling thread where the host has it, else a steady clock.
double CpuSeconds();
