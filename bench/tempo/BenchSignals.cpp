/*
 * Supplies the stretching benchmark's input, either synthesized or read from a WAV file, as
 * interleaved stereo floats of exactly the asked number of frames. The synthesized signal is built
 * by adding overlapping notes into one zeroed buffer, so melody, bass and chords can be written in
 * separate passes. The file reader walks the RIFF chunks, accepts one sample format without
 * converting others, and repeats the audio to fill the length.
 */
#include "BenchSignals.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Adds one note: four harmonics under an attack/decay envelope, panned by `pan` (0 left).
void AddNote(std::vector<float>& out, size_t start, size_t length, double hz, double level,
             double pan) {
    const size_t frames = out.size() / kBenchChannels;
    const double attack = 0.01 * kBenchRate;
    for (size_t i = 0; i < length && start + i < frames; ++i) {
        const double t = static_cast<double>(i);
        // The note rises linearly over 10 ms (480 frames) from zero, which avoids a click, and has
        // decayed to exp(-3), about 5%, by its end.
        const double envelope =
            std::min(1.0, t / attack) * std::exp(-3.0 * t / static_cast<double>(length));
        double value = 0.0;
        for (int harmonic = 1; harmonic <= 4; ++harmonic) {
            value += std::sin(2.0 * kPi * hz * harmonic * t / kBenchRate) / harmonic;
        }
        value *= level * envelope;
        out[(start + i) * kBenchChannels] += static_cast<float>(value * (1.0 - pan));
        out[(start + i) * kBenchChannels + 1] += static_cast<float>(value * pan);
    }
}

// Equal temperament counted from 220 Hz: 12 gives 440 Hz, -12 gives 110 Hz.
double NoteHz(int semitone) {
    return 220.0 * std::pow(2.0, semitone / 12.0);
}

} // namespace

std::vector<float> MakeTones(size_t frames) {
    std::vector<float> out(frames * kBenchChannels, 0.0F);
    // The constant seed repeats the same melody on each run of a build, so figures stay
    // comparable.
    std::mt19937 random(2024);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};
    // Both bounds are inclusive and must match the ten entries of `scale`.
    std::uniform_int_distribution<int> step(0, 9);
    std::uniform_int_distribution<int> beats(1, 3);
    const size_t beat = kBenchRate / 4;
    for (size_t at = 0; at < frames;) {
        const size_t length = beat * static_cast<size_t>(beats(random));
        // The note lasts one beat (12000 frames, 250 ms) longer than the step to the next, so
        // neighbours overlap.
        AddNote(out, at, length + beat, NoteHz(scale[step(random)]), 0.18, 0.3);
        at += length;
    }
    for (size_t bar = 0; bar * 8 * beat < frames; ++bar) {
        const int root = (bar % 4 == 1) ? 5 : (bar % 4 == 2) ? 7 : (bar % 4 == 3) ? -3 : 0;
        AddNote(out, bar * 8 * beat, 8 * beat, NoteHz(root - 12), 0.2, 0.5);
        for (const int interval : {0, 4, 7}) {
            AddNote(out, bar * 8 * beat, 8 * beat, NoteHz(root + interval), 0.06, 0.75);
        }
    }
    return out;
}

std::vector<float> ReadWavLooped(const std::string& path, size_t frames, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    // Little-endian read of `size` bytes. It checks no bounds: callers first make sure that the
    // bytes exist.
    auto word = [&](size_t at, size_t size) {
        uint32_t value = 0;
        for (size_t b = 0; b < size; ++b) {
            value |= static_cast<uint32_t>(bytes[at + b]) << (8 * b);
        }
        return value;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = path + ": not a WAV file";
        return {};
    }
    size_t data = 0;
    size_t dataSize = 0;
    bool formatOk = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = word(at + 4, 4);
        // 24 bytes are the chunk header plus the 16 format bytes read here; the last field ends at
        // offset 24.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            formatOk = word(at + 8, 2) == 1 && word(at + 10, 2) == kBenchChannels &&
                       word(at + 12, 4) == kBenchRate && word(at + 22, 2) == 16;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            data = at + 8;
            // A data size beyond the end of the file is cut to the bytes present.
            dataSize = std::min(size, bytes.size() - data);
            break;
        }
        // RIFF chunks are padded to even length: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1U);
    }
    // Also reached when "data" comes before "fmt ", since the walk stops at the data chunk.
    if (!formatOk || dataSize < 4) {
        *error = path + ": needs 16-bit PCM, 48000 Hz, 2 channels";
        return {};
    }
    const size_t samples = dataSize / 2;
    std::vector<float> out(frames * kBenchChannels);
    for (size_t i = 0; i < out.size(); ++i) {
        // The cast restores the sign: 0x8000 becomes -32768 and then -1.0.
        const auto value = static_cast<int16_t>(word(data + 2 * (i % samples), 2));
        out[i] = static_cast<float>(value / 32768.0);
    }
    return out;
}
