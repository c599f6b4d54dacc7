// Cost of a trace call while tracing is off (the shipped state), against an empty loop and
// a bare test of the master bit, measured side by side in one run. Prints figures only.
#include <windows.h>

#include <cstdio>

#include "BenchClock.h"
#include "diag/Trace.h"

namespace {

// Keeps the compiler from removing or merging loop iterations.
inline void KeepIteration(long i) {
    __asm__ __volatile__("" : : "r"(i) : "memory");
}

struct Figures {
    double emptyNs;
    double bitTestNs;
    double traceNs;
};

// Runs the three loops in interleaved blocks so each sees the same machine state.
Figures Measure(long count) {
    constexpr long block = 100000;
    double emptyTotal = 0;
    double bitTestTotal = 0;
    double traceTotal = 0;
    long enabledSeen = 0;
    for (long done = 0; done < count; done += block) {
        const double t0 = NowNs();
        for (long i = 0; i < block; ++i) {
            KeepIteration(i);
        }
        const double t1 = NowNs();
        for (long i = 0; i < block; ++i) {
            if (TraceFlags & TRACE_ENABLED) {
                ++enabledSeen;
            }
            KeepIteration(i);
        }
        const double t2 = NowNs();
        for (long i = 0; i < block; ++i) {
            TracePrint("\nCDynRateCtrl::Transform sample %d", static_cast<int>(i));
            KeepIteration(i);
        }
        const double t3 = NowNs();
        emptyTotal += t1 - t0;
        bitTestTotal += t2 - t1;
        traceTotal += t3 - t2;
    }
    if (enabledSeen != 0) {
        printf("tracing was on: figures are not those of the shipped state\n");
    }
    const double n = static_cast<double>(count);
    return {emptyTotal / n, bitTestTotal / n, traceTotal / n};
}

} // namespace

int main() {
    constexpr long iterations = 50000000;
    Measure(iterations / 10); // warm-up
    const Figures f = Measure(iterations);
    printf("disabled trace call, %ld iterations (flags 0x%08lX)\n", iterations,
           static_cast<unsigned long>(TraceFlags));
    printf("  empty loop           %7.3f ns/iteration\n", f.emptyNs);
    printf("  bare bit test        %7.3f ns/iteration\n", f.bitTestNs);
    printf("  TracePrint (off)     %7.3f ns/iteration\n", f.traceNs);
    printf("  TracePrint / bit test   %6.2f\n", f.traceNs / f.bitTestNs);
    printf("  TracePrint / empty loop %6.2f\n", f.traceNs / f.emptyNs);
    printf("  above the empty loop: bit test %.3f ns, TracePrint %.3f ns\n",
           f.bitTestNs - f.emptyNs, f.traceNs - f.emptyNs);
    return 0;
}
