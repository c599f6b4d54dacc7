/*
 * Formats the progress line, with percentage and time left only when the fraction is known.
 */
#include "dynrate/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string ProgressText(size_t samples, unsigned long elapsedMs, double fraction) {
    char text[160];
    const unsigned elapsedSeconds = static_cast<unsigned>(elapsedMs / 1000);
    if (fraction < 0.0) {
        std::snprintf(text, sizeof text, "dynrate: playing: %u samples after %u s",
                      static_cast<unsigned>(samples), elapsedSeconds);
        return text;
    }
    fraction = std::min(fraction, 1.0);
    // Rounded down, so 0.999 shows 99% and 100% appears only at the end.
    const int percent = static_cast<int>(std::floor(fraction * 100.0));
    int length = std::snprintf(text, sizeof text,
                               "dynrate: playing: %d%% of the clip, %u samples after %u s", percent,
                               static_cast<unsigned>(samples), elapsedSeconds);
    // A fraction of 0 gives no pace and would divide by zero. After 10 s at 0.25, the estimate is
    // 10 * 0.75 / 0.25 = 30 s.
    if (fraction > 0.0 && length > 0) {
        // The rest at the pace so far.
        const double leftSeconds =
            static_cast<double>(elapsedMs) / 1000.0 * (1.0 - fraction) / fraction;
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                      ", about %.0f s left", std::ceil(leftSeconds));
    }
    return text;
}
