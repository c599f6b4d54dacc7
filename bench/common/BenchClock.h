/*
 * Turns counter ticks into times by dividing by a frequency queried once; only differences between
 * readings mean anything.
 */
#pragma once
#include <windows.h>

// The performance counter as a clock for the benchmarks.

inline double PerformanceCounterFrequency() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

inline double PerformanceCounterNow() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart);
}

inline double NowNs() {
    // Multiplying in double avoids 64-bit integer overflow; at 10,000,000 ticks per second, 25
    // ticks give 2500 ns.
    return PerformanceCounterNow() * 1e9 / PerformanceCounterFrequency();
}

inline double NowSeconds() {
    return PerformanceCounterNow() / PerformanceCounterFrequency();
}
