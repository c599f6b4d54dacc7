#pragma once
#include <vector>

// What a listener hears as faults of a time stretch, measured on interleaved stereo floats
// against the input mapped in time by the rate.
struct StretchQuality {
    // Median distance of each output frame's strongest partial from the input's at the
    // mapped time, in cents.
    double pitchErrorCents = 0.0;
    // Largest neighbouring-sample step of the output over the input's (1 = no click).
    double stepRatio = 0.0;
    // Mean absolute distance of the output's log spectrogram to the input's stretched in
    // time, in dB, at the best overall lag.
    double spectrogramDb = 0.0;
    // That lag: how late the output's content is against the rate map, in ms.
    double lagMs = 0.0;
};

StretchQuality MeasureStretch(const std::vector<float>& input, const std::vector<float>& output,
                              double rate);
