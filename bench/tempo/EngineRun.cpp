/*
 * Times the project's own stretcher on a whole signal held in memory. The input is converted to
 * the engine's sample type beforehand and the output back to floats afterwards, so neither
 * conversion counts in the measured time. The clock used here is shared with the reference run,
 * which keeps the two comparable.
 */
#include <chrono>
#include <ctime>

#include "BenchSignals.h"
#include "Stretchers.h"
#include "tempo/SampleConversion.h"
#include "tempo/TempoStretcher.h"

namespace {

constexpr size_t kPushFrames = kBenchRate / 100;

} // namespace

// The starting point is arbitrary, so only differences between two calls on one thread mean
// anything.
double CpuSeconds() {
#if defined(__linux__)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

StretchRun RunEngine(const std::vector<float>& input, double rate, TempoSampleType type) {
    const TempoFormat format{type, kBenchChannels, kBenchRate};
    const size_t frameBytes = BytesPerFrame(format);
    const size_t frames = input.size() / kBenchChannels;
    std::vector<unsigned char> in(frames * frameBytes);
    FloatToSamples(type, input.data(), in.data(), input.size());
    // Room for the expected length plus 4096 spare frames: 48000 frames at rate 1.5 get 32000 +
    // 4096.
    std::vector<unsigned char> out(static_cast<size_t>(static_cast<double>(frames) / rate + 4096) *
                                   frameBytes);
    CTempoStretcher stretcher;
    stretcher.SetFormat(format);
    stretcher.SetRate(rate);
    size_t produced = 0;
    const double start = CpuSeconds();
    for (size_t at = 0; at < frames; at += kPushFrames) {
        stretcher.Push(in.data() + at * frameBytes, std::min(kPushFrames, frames - at));
        // Output is appended; the limit passed is the room left, in frames.
        produced +=
            stretcher.Pull(out.data() + produced * frameBytes, out.size() / frameBytes - produced);
    }
    // The final pull must follow this call to collect the tail.
    stretcher.EndOfStream();
    produced +=
        stretcher.Pull(out.data() + produced * frameBytes, out.size() / frameBytes - produced);
    StretchRun run;
    run.seconds = CpuSeconds() - start;
    run.output.resize(produced * kBenchChannels);
    SamplesToFloat(type, out.data(), run.output.data(), run.output.size());
    return run;
}
