/*
 * Makes test tones as doubles, converts them to and from stream bytes, and drives a stretcher with
 * those bytes. A typical test goes through Sine, Interleave and Encode, then RunStretcher, then
 * Decode and Channel to look at the result. In between, samples are doubles with full scale at
 * 1.0, so tests can use the same thresholds for all sample types. The drivers keep no state of
 * their own: rate, format and pending frames live in the stretcher the caller passes in.
 */
#include "TempoTestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Full scale of each integer type: the value that +1.0 stands for.
double FullScale(TempoSampleType type) {
    switch (type) {
    case TempoSampleType::Unsigned8:
        return 128.0;
    case TempoSampleType::Signed16:
        return 32768.0;
    case TempoSampleType::Signed24:
        return 8388608.0;
    case TempoSampleType::Signed32:
        return 2147483648.0;
    // Float samples are stored without scaling, so the type shares the final 1.0.
    case TempoSampleType::Float32:
        break;
    }
    return 1.0;
}

} // namespace

// `phase` is in radians. Each value is computed from its index, so no error builds up over long
// signals.
std::vector<double> Sine(double hz, size_t frames, double amplitude, double phase,
                         double samplesPerSecond) {
    std::vector<double> values(frames);
    for (size_t i = 0; i < frames; ++i) {
        values[i] = amplitude *
                    std::sin(2.0 * kPi * hz * static_cast<double>(i) / samplesPerSecond + phase);
    }
    return values;
}

// Needs at least one channel, and none shorter than the first, whose length sets the frame count.
// In stereo, frame 2 of channel 1 lands at index 2 * 2 + 1 = 5.
std::vector<double> Interleave(const std::vector<std::vector<double>>& channels) {
    const size_t frames = channels.front().size();
    std::vector<double> values(frames * channels.size());
    for (size_t frame = 0; frame < frames; ++frame) {
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            values[frame * channels.size() + channel] = channels[channel][frame];
        }
    }
    return values;
}

// `index` must be below `channels`. The division drops an incomplete frame at the end.
std::vector<double> Channel(const std::vector<double>& interleaved, size_t channels, size_t index) {
    std::vector<double> values(interleaved.size() / channels);
    for (size_t frame = 0; frame < values.size(); ++frame) {
        values[frame] = interleaved[frame * channels + index];
    }
    return values;
}

std::vector<unsigned char> Encode(TempoSampleType type, const std::vector<double>& samples) {
    const size_t size = BytesPerSample(type);
    std::vector<unsigned char> bytes(samples.size() * size);
    for (size_t i = 0; i < samples.size(); ++i) {
        unsigned char* target = bytes.data() + i * size;
        if (type == TempoSampleType::Float32) {
            const auto value = static_cast<float>(samples[i]);
            // Copied as raw bytes, since the target need not be aligned for a float. Float values
            // are not clamped.
            std::memcpy(target, &value, sizeof value);
            continue;
        }
        const double scale = FullScale(type);
        // The positive side has one step less: for Signed16, +1.0 scales to 32768 and is held at
        // 32767, while -1.0 fits as -32768.
        const double value = std::clamp(std::round(samples[i] * scale), -scale, scale - 1.0);
        auto integer = static_cast<int64_t>(value);
        if (type == TempoSampleType::Unsigned8) {
            // Unsigned8 is stored around 128, so the clamped range -128 to 127 becomes 0 to 255.
            integer += 128;
        }
        // Writes the low byte first on any host. The unsigned cast keeps the two's complement
        // bits, so -2 in Signed24 becomes FE FF FF.
        for (size_t b = 0; b < size; ++b) {
            target[b] = static_cast<unsigned char>(static_cast<uint64_t>(integer) >> (8 * b));
        }
    }
    return bytes;
}

// Undoes Encode with the same scale, so a sample that was not clamped comes back within half a
// step. Incomplete trailing bytes are ignored.
std::vector<double> Decode(TempoSampleType type, const std::vector<unsigned char>& bytes) {
    const size_t size = BytesPerSample(type);
    std::vector<double> samples(bytes.size() / size);
    for (size_t i = 0; i < samples.size(); ++i) {
        const unsigned char* source = bytes.data() + i * size;
        if (type == TempoSampleType::Float32) {
            float value = 0.0F;
            std::memcpy(&value, source, sizeof value);
            samples[i] = value;
            continue;
        }
        uint64_t raw = 0;
        for (size_t b = 0; b < size; ++b) {
            raw |= static_cast<uint64_t>(source[b]) << (8 * b);
        }
        int64_t integer = 0;
        if (type == TempoSampleType::Unsigned8) {
            integer = static_cast<int64_t>(raw) - 128;
        } else {
            // Moves the sample's sign bit to bit 63 so that the shift back fills the upper bits
            // with it. For Signed24 the shift is 40, and FFFFFE comes back as -2 instead of
            // 16777214.
            const unsigned unused = static_cast<unsigned>(64 - 8 * size);
            integer = static_cast<int64_t>(raw << unused) >> unused;
        }
        samples[i] = static_cast<double>(integer) / FullScale(type);
    }
    return samples;
}

std::string SampleTypeName(TempoSampleType type) {
    switch (type) {
    case TempoSampleType::Unsigned8:
        return "U8";
    case TempoSampleType::Signed16:
        return "S16";
    case TempoSampleType::Signed24:
        return "S24";
    case TempoSampleType::Signed32:
        return "S32";
    case TempoSampleType::Float32:
        return "F32";
    }
    return "unknown";
}

std::vector<unsigned char> RunStretcher(CTempoStretcher& stretcher,
                                        const std::vector<unsigned char>& input,
                                        const std::vector<RatePhase>& phases, size_t chunk) {
    const size_t frameBytes = BytesPerFrame(stretcher.Format());
    std::vector<unsigned char> output;
    std::vector<unsigned char> buffer;
    // Takes everything ready now, but appends only the frames Pull reports.
    auto pull = [&] {
        buffer.resize(stretcher.ReadyFrames() * frameBytes);
        const size_t frames = stretcher.Pull(buffer.data(), stretcher.ReadyFrames());
        output.insert(output.end(), buffer.begin(),
                      buffer.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
    };
    size_t at = 0;
    for (const RatePhase& phase : phases) {
        stretcher.SetRate(phase.rate);
        // `at` runs on across phases, and a phase longer than the remaining input stops at its
        // end.
        const size_t end = std::min(at + phase.frames, input.size() / frameBytes);
        while (at < end) {
            // Shortens the last push of a phase so the next rate starts on its exact frame: 9600
            // frames in chunks of 441 make 21 full pushes and one of 339.
            const size_t frames = std::min(chunk, end - at);
            stretcher.Push(input.data() + at * frameBytes, frames);
            at += frames;
            pull();
        }
    }
    // The end of stream releases frames that were still waiting for more input, so a last pull
    // must follow it.
    stretcher.EndOfStream();
    pull();
    return output;
}

std::vector<unsigned char> RunStretcherSwitching(CTempoStretcher& stretcher,
                                                 const std::vector<unsigned char>& input,
                                                 const std::vector<double>& rates,
                                                 size_t everyOutputFrames, size_t chunk) {
    const size_t frameBytes = BytesPerFrame(stretcher.Format());
    const size_t frames = input.size() / frameBytes;
    std::vector<unsigned char> output;
    // The stretcher's current rate holds until this mark. `everyOutputFrames` must not be 0, or
    // the switching loop would never end; `chunk` must not be 0 and `rates` not empty either.
    size_t nextSwitch = everyOutputFrames;
    size_t switches = 0;
    for (size_t at = 0; at < frames; at += chunk) {
        const size_t pushed = std::min(chunk, frames - at);
        stretcher.Push(input.data() + at * frameBytes, pushed);
        const size_t old = output.size();
        output.resize(old + stretcher.ReadyFrames() * frameBytes);
        stretcher.Pull(output.data() + old, stretcher.ReadyFrames());
        // One pull can cross several marks, and each uses up a rate. With a mark every 1000
        // frames, going from 900 to 3100 sets three rates in a row, and the third is in force for
        // the next push.
        while (output.size() / frameBytes >= nextSwitch) {
            stretcher.SetRate(rates[switches % rates.size()]);
            ++switches;
            nextSwitch += everyOutputFrames;
        }
    }
    stretcher.EndOfStream();
    const size_t old = output.size();
    output.resize(old + stretcher.ReadyFrames() * frameBytes);
    stretcher.Pull(output.data() + old, stretcher.ReadyFrames());
    return output;
}

double IdealOutputFrames(const std::vector<RatePhase>& phases) {
    double frames = 0.0;
    for (const RatePhase& phase : phases) {
        // Adds unrounded quotients so that fractions carry over between phases. The rate must not
        // be 0.
        frames += static_cast<double>(phase.frames) / phase.rate;
    }
    return frames;
}
