/*
 * Converts between 100 ns units and text. Milliseconds are formatted with integers alone and so
 * stay exact, while seconds and parsing go through double.
 */
#include "dynrate/TimeText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr REFERENCE_TIME kUnitsPerMillisecond = 10000;

// A finite, non-negative number that fills all of `text`.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The end check rejects trailing characters as in "1.5x", and isfinite rejects the "inf" and
    // "nan" that strtod accepts.
    return end == text.c_str() + text.size() && std::isfinite(*value) && *value >= 0.0;
}

} // namespace

std::string FormatMilliseconds(REFERENCE_TIME time) {
    const bool negative = time < 0;
    // Unsigned, so the most negative value has a magnitude too.
    const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(time)
                                                  : static_cast<unsigned long long>(time);
    char text[40];
    // The sign is printed separately because the whole part may be zero: -5 becomes "-0.0005".
    std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "",
                  magnitude / kUnitsPerMillisecond, magnitude % kUnitsPerMillisecond);
    return text;
}

std::string FormatSeconds(REFERENCE_TIME time) {
    char text[40];
    std::snprintf(text, sizeof text, "%gs", static_cast<double>(time) / 1.0e7);
    return text;
}

bool ParseTimeText(const std::string& text, REFERENCE_TIME* time) {
    double unitsPerValue = 1000.0 * kUnitsPerMillisecond;
    std::string number = text;
    // "ms" is tested before "s", otherwise "1500ms" would be cut to "1500m" and rejected. The size
    // checks keep a unit without a number from being stripped.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "ms") == 0) {
        number.resize(number.size() - 2);
        unitsPerValue = kUnitsPerMillisecond;
    } else if (number.size() > 1 && number.back() == 's') {
        number.pop_back();
    }
    double value = 0.0;
    // The bound lies below the 64-bit maximum of about 9.22e18, so llround cannot overflow.
    if (!ParseNumber(number, &value) || value * unitsPerValue > 9.0e18) {
        return false;
    }
    *time = static_cast<REFERENCE_TIME>(std::llround(value * unitsPerValue));
    return true;
}
