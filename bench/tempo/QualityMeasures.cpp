/*
 * Scores a stretched signal against its input without needing a sample-exact match. Both are mixed
 * to mono and turned into log spectrograms, and the time offset at which they agree best is
 * searched first. The spectral and pitch figures are then taken at that offset, so a constant
 * delay is reported as lag and does not count as a spectral fault. The step ratio works on the raw
 * samples of each channel and needs no alignment.
 */
#include "QualityMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "BenchSignals.h"
#include "support/SignalAnalysis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kWindow = 2048;
constexpr size_t kOutputHop = 512;
// Finer than the output hop so that a mapped position finds a close input frame: rounding is off
// by at most 64 samples.
constexpr size_t kInputHop = 128;
// Bins compared: up to about 8 kHz.
constexpr size_t kBins = 342;
constexpr double kFloorDb = 80.0;
// Lags tried, in output hops either way.
constexpr int kLagSteps = 24;
// 24 steps of 128 frames reach 3072 frames, or 64 ms, either way.
constexpr size_t kLagStepFrames = 128;

struct Spectrogram {
    size_t hop = 0;
    std::vector<std::vector<float>> frames; // dB per bin
};

std::vector<double> Mono(const std::vector<float>& stereo) {
    std::vector<double> mono(stereo.size() / kBenchChannels);
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.5 * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    return mono;
}

// Hann-windowed power spectra in dB. A tail shorter than the window is dropped, and a signal
// shorter than 2048 samples gives no frames.
Spectrogram Analyse(const std::vector<double>& signal, size_t hop) {
    Spectrogram result;
    result.hop = hop;
    std::vector<std::complex<double>> values(kWindow);
    for (size_t start = 0; start + kWindow <= signal.size(); start += hop) {
        for (size_t i = 0; i < kWindow; ++i) {
            const double window =
                0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kWindow);
            values[i] = signal[start + i] * window;
        }
        Fft(values);
        std::vector<float> level(kBins);
        for (size_t bin = 0; bin < kBins; ++bin) {
            // The added 1e-12 keeps log10 finite on digital silence, which reads -120 dB.
            level[bin] = static_cast<float>(10.0 * std::log10(std::norm(values[bin]) + 1e-12));
        }
        result.frames.push_back(std::move(level));
    }
    return result;
}

// Raises levels more than 80 dB under `top`, so differences in inaudible bins don't add to the
// distance.
void ApplyFloor(Spectrogram& spectrogram, float top) {
    for (auto& frame : spectrogram.frames) {
        for (float& level : frame) {
            level = std::max(level, top - static_cast<float>(kFloorDb));
        }
    }
}

float Loudest(const Spectrogram& spectrogram) {
    float top = -1e30F;
    for (const auto& frame : spectrogram.frames) {
        top = std::max(top, *std::max_element(frame.begin(), frame.end()));
    }
    return top;
}

// The input frame that output frame `index` shows at lag `lag` output samples (the two
// windows' middles mapped onto each other); -1 if none.
long InputFrameFor(const Spectrogram& in, size_t index, double lag, double rate) {
    const double half = kWindow / 2.0;
    const double outputMiddle = static_cast<double>(index * kOutputHop) + half - lag;
    // Middles are mapped, not starts, because the window has the same length on both sides
    // whatever the rate. At rate 2 and lag 0, output frame 10 has its middle at 5120 + 1024 =
    // 6144; that maps to 12288, less 1024 is 11264, and over 128 gives input frame 88.
    const double position = (outputMiddle * rate - half) / static_cast<double>(in.hop);
    const long frame = std::lround(position);
    return frame >= 0 && static_cast<size_t>(frame) < in.frames.size() ? frame : -1;
}

// Mean absolute dB difference per bin over each `every`-th output frame. Frames that map outside
// the input are left out of the mean; if none is left, 1e9 makes the lag lose to one with overlap.
double Distance(const Spectrogram& in, const Spectrogram& out, double lag, double rate,
                size_t every) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t index = 0; index < out.frames.size(); index += every) {
        const long frame = InputFrameFor(in, index, lag, rate);
        if (frame < 0) {
            continue;
        }
        const auto& a = out.frames[index];
        const auto& b = in.frames[static_cast<size_t>(frame)];
        for (size_t bin = 0; bin < kBins; ++bin) {
            sum += std::fabs(static_cast<double>(a[bin]) - b[bin]);
        }
        count += kBins;
    }
    return count > 0 ? sum / static_cast<double>(count) : 1e9;
}

// Interpolated frequency (Hz) of the strongest bin from 80 Hz to 2 kHz.
double PeakHz(const std::vector<float>& level) {
    const double binHz = static_cast<double>(kBenchRate) / kWindow;
    // With bins of 23.4 Hz the search covers bins 3 to 84, so both neighbours read below exist.
    const auto first = static_cast<size_t>(80.0 / binHz);
    const auto last = static_cast<size_t>(2000.0 / binHz);
    const size_t best =
        static_cast<size_t>(std::max_element(level.begin() + static_cast<std::ptrdiff_t>(first),
                                             level.begin() + static_cast<std::ptrdiff_t>(last)) -
                            level.begin());
    const double a = level[best - 1];
    const double b = level[best];
    const double c = level[best + 1];
    const double denominator = a - 2.0 * b + c;
    // Vertex of the parabola through the peak and its neighbours, in bins. Levels 10, 20, 16 give
    // 0.5 * -6 / -14 = 0.21, towards the louder neighbour. Three equal levels would divide by zero
    // and get no shift.
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + shift) * binHz;
}

double MedianPitchError(const Spectrogram& in, const Spectrogram& out, double lag, double rate,
                        float top) {
    std::vector<double> errors;
    for (size_t index = 0; index < out.frames.size(); ++index) {
        const long frame = InputFrameFor(in, index, lag, rate);
        if (frame < 0) {
            continue;
        }
        const auto& a = out.frames[index];
        const auto& b = in.frames[static_cast<size_t>(frame)];
        // Loud frames only: the strongest partial of near-silence is noise.
        if (*std::max_element(b.begin(), b.end()) < top - 30.0F) {
            continue;
        }
        // Cents are 1200 per octave: 441 Hz against 440 Hz is about 3.9.
        errors.push_back(std::fabs(1200.0 * std::log2(PeakHz(a) / PeakHz(b))));
    }
    // Zero also results when no loud frame could be compared.
    if (errors.empty()) {
        return 0.0;
    }
    // Partial sorting is enough for the median; with an even count it takes the upper of the two
    // middle values.
    std::nth_element(errors.begin(),
                     errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    return errors[errors.size() / 2];
}

// Channels are split first, since neighbours in the interleaved data belong to different channels.
// The worse channel counts.
double StepRatio(const std::vector<float>& input, const std::vector<float>& output) {
    double ratio = 0.0;
    for (size_t channel = 0; channel < kBenchChannels; ++channel) {
        std::vector<double> in;
        std::vector<double> out;
        for (size_t i = channel; i < input.size(); i += kBenchChannels) {
            in.push_back(input[i]);
        }
        for (size_t i = channel; i < output.size(); i += kBenchChannels) {
            out.push_back(output[i]);
        }
        ratio = std::max(ratio, LargestStep(out) / LargestStep(in));
    }
    return ratio;
}

} // namespace

StretchQuality MeasureStretch(const std::vector<float>& input, const std::vector<float>& output,
                              double rate) {
    Spectrogram in = Analyse(Mono(input), kInputHop);
    Spectrogram out = Analyse(Mono(output), kOutputHop);
    // Taken from the input before flooring and used for both signals, so they share one absolute
    // floor and a level change in the output still shows.
    const float top = Loudest(in);
    ApplyFloor(in, top);
    ApplyFloor(out, top);
    double bestLag = 0.0;
    double best = 1e30;
    for (int step = -kLagSteps; step <= kLagSteps; ++step) {
        const double lag = step * static_cast<double>(kLagStepFrames);
        // The search looks at one output frame in four to save time; the final figure below uses
        // them all.
        const double distance = Distance(in, out, lag, rate, 4);
        if (distance < best) {
            best = distance;
            bestLag = lag;
        }
    }
    StretchQuality quality;
    quality.lagMs = 1000.0 * bestLag / kBenchRate;
    quality.spectrogramDb = Distance(in, out, bestLag, rate, 1);
    quality.pitchErrorCents = MedianPitchError(in, out, bestLag, rate, top);
    quality.stepRatio = StepRatio(input, output);
    return quality;
}
