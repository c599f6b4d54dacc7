// The audio stretching engine on 60 s of 48 kHz stereo (music-like tones, and speech when a
// WAV file is given) at 0.5, 1.5, 2 and 3, in interleaved rounds. Where the reference
// stretcher is linked in (the native build), each round runs both on the same signal: the
// processor time ratio ours / reference and both outputs' quality figures. Otherwise
// (under Wine): microseconds of processing per 10 ms of audio. Prints tables only.
//
// bench_tempo [--speech FILE.wav] [--rounds N] [--seconds S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSignals.h"
#include "BenchStats.h"
#include "QualityMeasures.h"
#include "Stretchers.h"

namespace {

// Tempo factors: 0.5 makes the output twice as long as the input, 3.0 a third as long.
const double kRates[] = {0.5, 1.5, 2.0, 3.0};
constexpr size_t kRateCount = sizeof kRates / sizeof kRates[0];

struct Options {
    std::string speech;
    int rounds = 5;
    double seconds = 60.0;
};

// `name` isn't owned; it points to string literals, which outlive the signal.
struct Signal {
    const char* name;
    std::vector<float> samples;
};

// Fills `options` over its defaults and returns false after printing the reason. An option given
// last without its value falls through to the usage text.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--speech") == 0 && hasValue) {
            options->speech = argv[++i];
        } else if (std::strcmp(argv[i], "--rounds") == 0 && hasValue) {
            options->rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            options->seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_tempo [--speech FILE.wav] [--rounds N] [--seconds S]\n");
            return false;
        }
    }
    // Text that is no number turns into 0 in atoi and atof and is refused here. The negated
    // comparison refuses NaN as well, which `<= 0.1` would let through.
    if (options->rounds < 1 || !(options->seconds > 0.1)) {
        std::fprintf(stderr, "bench_tempo: --rounds must be at least 1 and --seconds above 0.1\n");
        return false;
    }
    return true;
}

// Tones come first and are always present; speech is added when a file is named and can be read. A
// bad file costs that signal but doesn't end the run.
std::vector<Signal> MakeSignals(const Options& options) {
    const auto frames = static_cast<size_t>(options.seconds * kBenchRate);
    std::vector<Signal> signals;
    signals.push_back({"tones", MakeTones(frames)});
    if (!options.speech.empty()) {
        std::string error;
        std::vector<float> speech = ReadWavLooped(options.speech, frames, &error);
        // Empty can only mean failure here: with more than 0.1 s asked for, a successful read
        // returns samples.
        if (speech.empty()) {
            std::fprintf(stderr, "bench_tempo: %s; speech left out\n", error.c_str());
        } else {
            signals.push_back({"speech", std::move(speech)});
        }
    }
    return signals;
}

// Microseconds of processing per 10 ms of audio.
double MicrosecondsPer10Ms(double seconds, const Signal& signal) {
    // The length is that of the input, not of the stretched output, so the rates share one scale.
    // For 60 s of audio there are 6000 blocks of 10 ms, and 0.3 s of processing gives 50 us.
    const double audioSeconds = static_cast<double>(signal.samples.size()) /
                                (kBenchChannels * static_cast<double>(kBenchRate));
    return seconds * 1e6 / (audioSeconds * 100.0);
}

#ifdef QMV_BENCH_REFERENCE

void PrintQuality(const char* label, const StretchQuality& ours, const StretchQuality& reference) {
    // Column widths match the heading printed by CompareWithReference: a pair of 9 and a space is
    // its 19, a pair of 6 and a space its 13.
    std::printf("  %-22s %9.1f %9.1f   %6.3f %6.3f   %6.2f %6.2f   %6.1f %6.1f\n", label,
                ours.pitchErrorCents, reference.pitchErrorCents, ours.stepRatio,
                reference.stepRatio, ours.spectrogramDb, reference.spectrogramDb, ours.lagMs,
                reference.lagMs);
}

// Runs both stretchers back to back for each rate within a round, so a slow spell of the machine
// tends to hit both. Results are gathered per rate and printed only after the last round, which
// keeps printing out of the rounds.
void CompareWithReference(const Signal& signal, int rounds) {
    std::vector<double> ours[kRateCount];
    std::vector<double> reference[kRateCount];
    StretchQuality oursQuality[kRateCount];
    StretchQuality referenceQuality[kRateCount];
    for (int round = 0; round < rounds; ++round) {
        for (size_t r = 0; r < kRateCount; ++r) {
            // Float32 matches the reference, which also takes floats.
            const StretchRun a = RunEngine(signal.samples, kRates[r], TempoSampleType::Float32);
            const StretchRun b = RunReference(signal.samples, kRates[r]);
            // Each round appends one entry to both lists, so equal indexes belong to the same
            // round; the ratios further down depend on that.
            ours[r].push_back(MicrosecondsPer10Ms(a.seconds, signal));
            reference[r].push_back(MicrosecondsPer10Ms(b.seconds, signal));
            // Quality is measured once per rate, on the first round's outputs; later rounds add
            // timings.
            if (round == 0) {
                oursQuality[r] = MeasureStretch(signal.samples, a.output, kRates[r]);
                referenceQuality[r] = MeasureStretch(signal.samples, b.output, kRates[r]);
            }
        }
    }
    std::printf("\n%s, %d rounds: processor time, us per 10 ms of audio\n", signal.name, rounds);
    char label[64];
    for (size_t r = 0; r < kRateCount; ++r) {
        std::snprintf(label, sizeof label, "rate %.1f ours", kRates[r]);
        PrintSpreadRow(label, SpreadOf(ours[r]), "us", 1);
        std::snprintf(label, sizeof label, "rate %.1f reference", kRates[r]);
        PrintSpreadRow(label, SpreadOf(reference[r]), "us", 1);
        std::snprintf(label, sizeof label, "rate %.1f ours / reference (goal <= 1)", kRates[r]);
        PrintSpreadRow(label, SpreadOf(RoundRatios(ours[r], reference[r])), "", 3);
    }
    std::printf("\n%s: quality, ours then reference (goal: ours no worse)\n", signal.name);
    std::printf("  %-22s %19s   %13s   %13s   %13s\n", "", "pitch error cents", "step ratio",
                "spectrogram dB", "lag ms");
    for (size_t r = 0; r < kRateCount; ++r) {
        std::snprintf(label, sizeof label, "rate %.1f", kRates[r]);
        PrintQuality(label, oursQuality[r], referenceQuality[r]);
    }
}

#endif

// Times the engine in both sample types, with the type as the innermost loop so that the two runs
// to be compared follow each other directly.
void MeasureEngineAlone(const Signal& signal, int rounds) {
    const TempoSampleType types[] = {TempoSampleType::Signed16, TempoSampleType::Float32};
    // Parallel to `types`: the index `t` selects the type, its name and its row of `times`, so all
    // three must grow together.
    const char* typeNames[] = {"16-bit", "float"};
    std::vector<double> times[2][kRateCount];
    for (int round = 0; round < rounds; ++round) {
        for (size_t r = 0; r < kRateCount; ++r) {
            for (size_t t = 0; t < 2; ++t) {
                const StretchRun run = RunEngine(signal.samples, kRates[r], types[t]);
                times[t][r].push_back(MicrosecondsPer10Ms(run.seconds, signal));
            }
        }
    }
    std::printf("\n%s, %d rounds: processing time, us per 10 ms of 48 kHz stereo\n", signal.name,
                rounds);
    char label[64];
    for (size_t r = 0; r < kRateCount; ++r) {
        for (size_t t = 0; t < 2; ++t) {
            std::snprintf(label, sizeof label, "rate %.1f %s", kRates[r], typeNames[t]);
            PrintSpreadRow(label, SpreadOf(times[t][r]), "us", 1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        // 2 reports a bad command line. A speech file that can't be read still ends in 0.
        return 2;
    }
    std::printf("Audio stretching engine, %.0f s of 48 kHz stereo, median [min .. max]\n",
                options.seconds);
    // The loop keeps the returned vector alive until it ends, so the reference to each signal
    // stays valid.
    for (const Signal& signal : MakeSignals(options)) {
#ifdef QMV_BENCH_REFERENCE
        CompareWithReference(signal, options.rounds);
#else
        MeasureEngineAlone(signal, options.rounds);
#endif
    }
    return 0;
}
