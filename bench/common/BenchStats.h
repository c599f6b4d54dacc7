#pragma once
#include <algorithm>
#include <cstdio>
#include <vector>

// Figures from interleaved rounds: each quantity as its median with the smallest and
// the largest round, each ratio as the median of the per-round ratios with its spread.
struct Spread {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
    bool valid = false;
};

inline Spread SpreadOf(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !(v > 0.0); }),
                 values.end());
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    s.min = values.front();
    s.max = values.back();
    s.valid = true;
    return s;
}

// Per-round ratios a[i] / b[i] of two series measured in the same rounds.
inline std::vector<double> RoundRatios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] > 0.0 && b[i] > 0.0) {
            ratios.push_back(a[i] / b[i]);
        }
    }
    return ratios;
}

// One table row: a label, then median [min .. max] in the given printf format.
inline void PrintSpreadRow(const char* label, const Spread& s, const char* unit, int precision) {
    if (!s.valid) {
        std::printf("  %-52s %s\n", label, "failed");
        return;
    }
    std::printf("  %-52s %10.*f  [%.*f .. %.*f] %s\n", label, precision, s.median, precision, s.min,
                precision, s.max, unit);
}
