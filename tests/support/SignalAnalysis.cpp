/*
 * Measures vectors of samples: the frequency and purity of a tone, jumps between neighbours, the
 * delay between two signals and the amplitude per block. StrongestPeak does the spectral work: it
 * windows a section, pads it with zeros to a power of two, runs Fft and searches the levels in dB.
 * The other measures work directly on the samples, and nothing is kept between calls.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kSpectrumSize = 1 << 18;
// Bins on each side of a peak that still belong to it (the window's main lobe is 4 wide).
constexpr double kLobeBins = 5.0;

// Four-term Blackman-Harris: side lobes more than 90 dB down, so any other peak seen is in
// the signal.
double Window(size_t i, size_t count) {
    // Dividing by count, not count - 1, makes the window periodic; at i = 0 the four terms sum to
    // 0.00006, so the section fades in from almost nothing.
    const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(count);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) -
           0.01168 * std::cos(3.0 * x);
}

} // namespace

void Fft(std::vector<std::complex<double>>& values) {
    const size_t n = values.size();
    // Puts the values in bit-reversed order, which the in-place passes below need. j counts with
    // its bits mirrored: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Swaps each pair once; a second swap when i reaches the partner would undo it.
        if (i < j) {
            std::swap(values[i], values[j]);
        }
    }
    // Each pass joins neighbouring transforms of length / 2 into one of length, with w stepping
    // through the roots of unity.
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * kPi / static_cast<double>(length);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

SpectrumPeak StrongestPeak(const std::vector<double>& signal, size_t first, size_t count,
                           double samplesPerSecond) {
    // Limits count to the values present after first: 1000 values, first 900 and count 500 leave
    // 100.
    count = std::min(count, signal.size() - std::min(first, signal.size()));
    size_t size = kSpectrumSize;
    while (size < count) {
        size <<= 1;
    }
    std::vector<std::complex<double>> spectrum(size);
    for (size_t i = 0; i < count; ++i) {
        spectrum[i] = signal[first + i] * Window(i, count);
    }
    Fft(spectrum);
    std::vector<double> level(size / 2);
    for (size_t i = 0; i < level.size(); ++i) {
        // The tiny addend keeps an empty bin at -6000 dB instead of minus infinity, which would
        // spoil the arithmetic below.
        level[i] = 20.0 * std::log10(std::abs(spectrum[i]) + 1e-300);
    }
    // The first and last bins are left out so that best - 1 and best + 1 both exist.
    const size_t best =
        static_cast<size_t>(std::max_element(level.begin() + 1, level.end() - 1) - level.begin());
    // Parabola through the peak and its neighbours, in dB (a near-Gaussian lobe).
    const double a = level[best - 1];
    const double b = level[best];
    const double c = level[best + 1];
    // The offset leans towards the higher neighbour: a = -6, b = 0, c = -3 gives 0.5 * -3 / -9,
    // about 0.17 of a bin towards c.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    const double binHz = samplesPerSecond / static_cast<double>(size);
    SpectrumPeak peak;
    peak.frequency = (static_cast<double>(best) + shift) * binHz;
    // Other peaks: local maxima outside the main lobe, whose width scales with the padding.
    const double lobe = kLobeBins * static_cast<double>(size) / static_cast<double>(count);
    double other = -1e300;
    for (size_t i = 1; i + 1 < level.size(); ++i) {
        const double distance = std::fabs(static_cast<double>(i) - static_cast<double>(best));
        // With 65536 values padded to 262144 bins, lobe is 20, so only maxima more than 20 bins
        // from best count.
        if (distance > lobe && level[i] >= level[i - 1] && level[i] >= level[i + 1]) {
            other = std::max(other, level[i]);
        }
    }
    peak.otherPeaksDown = b - other;
    return peak;
}

double LargestStep(const std::vector<double>& signal) {
    double largest = 0.0;
    for (size_t i = 1; i < signal.size(); ++i) {
        largest = std::max(largest, std::fabs(signal[i] - signal[i - 1]));
    }
    return largest;
}

int CorrelationLag(const std::vector<double>& a, const std::vector<double>& b, int maxLag) {
    int bestLag = 0;
    double best = -1e300;
    const auto n = static_cast<int>(std::min(a.size(), b.size()));
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0.0;
        // The bounds keep both i and i + lag inside the vectors. A positive lag pairs a[i] with a
        // later b value, so it means that b runs behind a.
        for (int i = std::max(0, -lag); i < n && i + lag < n; ++i) {
            sum += a[static_cast<size_t>(i)] * b[static_cast<size_t>(i + lag)];
        }
        // On a tie the most negative lag wins, as it is tried first.
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

AmplitudeRange BlockAmplitudes(const std::vector<double>& signal, size_t first, size_t last,
                               size_t block) {
    AmplitudeRange range{1e300, 0.0};
    last = std::min(last, signal.size());
    // Only whole blocks count: 10 values in blocks of 4 give two, and the last 2 are ignored. A
    // zero block would never advance, hence the check; when no block fits, the range stays at
    // 1e300 and 0.
    for (size_t start = first; block > 0 && start + block <= last; start += block) {
        double squares = 0.0;
        for (size_t i = start; i < start + block; ++i) {
            squares += signal[i] * signal[i];
        }
        const double amplitude = std::sqrt(2.0 * squares / static_cast<double>(block));
        range.smallest = std::min(range.smallest, amplitude);
        range.largest = std::max(range.largest, amplitude);
    }
    return range;
}
