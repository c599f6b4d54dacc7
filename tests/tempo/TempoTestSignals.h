#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "tempo/TempoFormat.h"
#include "tempo/TempoStretcher.h"

// Signals for the stretcher's tests, their own encoding to and from the stream's sample
// formats (independent of the engine's), and a driver that streams them through it.

constexpr double kTestRate = 48000.0;

std::vector<double> Sine(double hz, size_t frames, double amplitude = 0.5, double phase = 0.0,
                         double samplesPerSecond = kTestRate);
// Channels side by side into frames, and one channel back out.
std::vector<double> Interleave(const std::vector<std::vector<double>>& channels);
std::vector<double> Channel(const std::vector<double>& interleaved, size_t channels, size_t index);

std::vector<unsigned char> Encode(TempoSampleType type, const std::vector<double>& samples);
std::vector<double> Decode(TempoSampleType type, const std::vector<unsigned char>& bytes);
std::string SampleTypeName(TempoSampleType type);

// A stretch of the input at one rate.
struct RatePhase {
    size_t frames;
    double rate;
};

// Streams `input` through `stretcher` (whose format is set) phase by phase, setting each
// phase's rate before its first frame, in pushes of `chunk` frames with a pull after each,
// then ends the stream and pulls the rest. Answers every byte pulled.
std::vector<unsigned char> RunStretcher(CTempoStretcher& stretcher,
                                        const std::vector<unsigned char>& input,
                                        const std::vector<RatePhase>& phases, size_t chunk = 441);

// Streams `input` through `stretcher` as a sink's rhythm drives it: pushes of `chunk` frames
// with a pull after each, and whenever the output pulled so far reaches the next multiple of
// `everyOutputFrames`, the next rate of `rates` (round and round). Ends the stream and pulls
// the rest; answers every byte pulled.
std::vector<unsigned char> RunStretcherSwitching(CTempoStretcher& stretcher,
                                                 const std::vector<unsigned char>& input,
                                                 const std::vector<double>& rates,
                                                 size_t everyOutputFrames, size_t chunk);

// The output frame count the phases map to: the sum of frames / rate.
double IdealOutputFrames(const std::vector<RatePhase>& phases);
