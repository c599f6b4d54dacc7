#pragma once
#include <complex>
#include <cstddef>
#include <vector>

// Plain spectrum and waveform measures for the stretcher's tests and benchmark.

// In-place radix-2 FFT; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& values);

struct SpectrumPeak {
    double frequency = 0.0;
    // Level of the strongest other peak (outside the main lobe) below the main one, in dB.
    double otherPeaksDown = 0.0;
};

// The strongest spectral peak of `count` values from `first` (a low side-lobe window, zero
// padding and an interpolated peak) and how far every other peak lies below it.
SpectrumPeak StrongestPeak(const std::vector<double>& signal, size_t first, size_t count,
                           double samplesPerSecond);

// The largest difference between neighbouring values.
double LargestStep(const std::vector<double>& signal);

// The lag (b shifted against a, within +-maxLag) with the largest cross-correlation.
int CorrelationLag(const std::vector<double>& a, const std::vector<double>& b, int maxLag);

struct AmplitudeRange {
    double smallest = 0.0;
    double largest = 0.0;
};

// The smallest and largest amplitude (square root of twice the mean square, a sine's peak)
// of the whole blocks of `block` values from `first` up to `last`.
AmplitudeRange BlockAmplitudes(const std::vector<double>& signal, size_t first, size_t last,
                               size_t block);
