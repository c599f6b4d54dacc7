#pragma once
#include <windows.h>
#include <strmif.h>

// One point of a piecewise-linear map from input to output time: from `input` on, until the
// next point, an input time t maps to output + (t - input) / rate. Plain data, so it crosses
// between the modules that share a rate link.
struct QMRateMapPoint {
    REFERENCE_TIME input;
    REFERENCE_TIME output;
    double rate;
};
