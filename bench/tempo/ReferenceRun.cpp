// The reference stretcher, linked into the native benchmark only.
#include <soundtouch/SoundTouch.h>

#include "BenchSignals.h"
#include "Stretchers.h"

// Same push and pull pattern as RunEngine, but the floats go in directly, with no sample
// conversion.
StretchRun RunReference(const std::vector<float>& input, double rate) {
    constexpr unsigned kPushFrames = kBenchRate / 100;
    const size_t frames = input.size() / kBenchChannels;
    // One second of spare frames on top of the expected length.
    std::vector<float> out((static_cast<size_t>(static_cast<double>(frames) / rate) + 48000) *
                           kBenchChannels);
    soundtouch::SoundTouch stretcher;
    stretcher.setSampleRate(kBenchRate);
    stretcher.setChannels(kBenchChannels);
    stretcher.setTempo(rate);
    size_t produced = 0;
    // Appends to `out`. SoundTouch counts a stereo pair as one sample, hence the division and
    // multiplication by the channel count.
    auto pull = [&] {
        produced +=
            stretcher.receiveSamples(out.data() + produced * kBenchChannels,
                                     static_cast<unsigned>(out.size() / kBenchChannels - produced));
    };
    const double start = CpuSeconds();
    for (size_t at = 0; at < frames; at += kPushFrames) {
        stretcher.putSamples(input.data() + at * kBenchChannels,
                             static_cast<unsigned>(std::min<size_t>(kPushFrames, frames - at)));
        pull();
    }
    // Forces out what the library still buffers; without it the end of the signal would be
    // missing.
    stretcher.flush();
    pull();
    StretchRun run;
    run.seconds = CpuSeconds() - start;
    // Cuts the unused room before the buffer is moved into the result.
    out.resize(produced * kBenchChannels);
    run.output = std::move(out);
    return run;
}
