#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Test material for the stretching benchmark: 48 kHz stereo as interleaved floats.
constexpr unsigned kBenchRate = 48000;
constexpr unsigned kBenchChannels = 2;

// Music-like tones: notes of a scale with harmonics and attack/decay envelopes, a bass line
// and a chord pad, panned apart, `frames` long.
std::vector<float> MakeTones(size_t frames);

// A 16-bit PCM WAV file of 48 kHz stereo, repeated to `frames`; empty (with the reason in
// `error`) when the file is missing or of another format.
std::vector<float> ReadWavLooped(const std::string& path, size_t frames, std::string* error);
