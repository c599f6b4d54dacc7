#pragma once
#include <cmath>

// The rates the project's filters play at, 0.01x to 10x, and the one rule for a rate that
// comes from outside: the rate-control interface refuses what is out of range, every other
// way in (a settings load, the engine's own store) makes it playable.
constexpr double kMinimumRate = 0.01;
constexpr double kMaximumRate = 10.0;
constexpr double kDefaultRate = 1.0;

// Whether the interface takes `rate`; not a number is out of range.
inline bool IsRateInRange(double rate) {
    return rate >= kMinimumRate && rate <= kMaximumRate;
}

// `rate` as it is stored: within the range, and the default for not a number.
inline double PlayableRate(double rate) {
    if (std::isnan(rate)) {
        return kDefaultRate;
    }
    if (rate < kMinimumRate) {
        return kMinimumRate;
    }
    return rate > kMaximumRate ? kMaximumRate : rate;
}
