/*
 * Chooses a round step for a plot axis and lists its ticks.
 */
#include "dynrate/PlotTicks.h"

#include <algorithm>
#include <cmath>

double TickStep(double span) {
    const double raw = std::max(span, 1e-3) / 6.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For a span of 10, raw is 1.67 and power 1, so 2 is chosen.
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

std::vector<double> Ticks(double end, double step, double start) {
    std::vector<double> ticks;
    // Keeps rounding errors from dropping a tick at `end`.
    const double margin = std::abs(end - start) * 1e-9;
    for (int i = 0; start + i * step <= end + margin; ++i) {
        ticks.push_back(start + i * step);
    }
    return ticks;
}
