#include "pages/RateScale.h"

#include <cstdio>

int TrackbarPositionOfRate(double rate) {
    double position = rate <= 1.0 ? rate * 100.0 : rate * 10.0 + 90.0;
    // Loaded settings are not range checked; keep the conversion to int defined.
    if (!(position >= RateTrackbarFirst)) {
        position = RateTrackbarFirst;
    } else if (position > RateTrackbarLast) {
        position = RateTrackbarLast;
    }
    return static_cast<int>(position);
}

double RateOfTrackbarPosition(int position) {
    return position <= 100 ? position / 100.0 : (position - 90) / 10.0;
}

std::string FormatRate(double rate) {
    // 20 bytes with the terminator, as the edit box holds.
    char text[20];
    std::snprintf(text, sizeof text, "%.2f", rate);
    return text;
}
