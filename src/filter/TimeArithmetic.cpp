#include "filter/TimeArithmetic.h"

#include <cmath>
#include <cstdint>

REFERENCE_TIME TruncateToTime(double value) {
    // 2^63 is the first double beyond the signed 64-bit range.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= limit) {
        return INT64_MAX;
    }
    if (value <= -limit) {
        return INT64_MIN;
    }
    return static_cast<REFERENCE_TIME>(value);
}
