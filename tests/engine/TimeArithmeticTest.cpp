/*
 * Checks the 64-bit time helpers: conversion between REFERENCE_TIME and double in both directions,
 * and addition and subtraction that stop at the limits of the type. The conversions are compared
 * with the compiler's own casts, first at chosen edges and then on 200000 random values from a
 * fixed seed. The saturating functions are checked against a table of worked results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "retiming/TimeArithmetic.h"

namespace {

// The conversions must give the plain casts' bits (the 32-bit build computes them
// differently): the edges of each branch, then random values of every magnitude.
TEST(TimeArithmetic, ConversionsMatchThePlainCasts) {
    // The values sit on both sides of 2^31, 2^32, 2^51 and 2^52. 0.49999999999999994 is the
    // largest double below a half and must still truncate to 0. The last two are the largest
    // double below 2^63 and -2^63 itself, the ends of what the cast may take.
    const double edges[] = {0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            0.49999999999999994,
                            1.0,
                            -1.0,
                            2147483647.5,
                            2147483648.0,
                            4294967295.5,
                            4294967296.0,
                            -4294967296.5,
                            2251799813685247.5,
                            2251799813685248.0,
                            4503599627370495.5,
                            -4503599627370495.5,
                            4503599627370496.0,
                            9223372036854774784.0,
                            -9223372036854775808.0};
    for (double value : edges) {
        EXPECT_EQ(TruncateToTime(value), static_cast<REFERENCE_TIME>(value)) << value;
    }
    constexpr REFERENCE_TIME two51 = REFERENCE_TIME{1} << 51;
    const REFERENCE_TIME timeEdges[] = {
        0,          -1,        1,         two51 - 1,  two51,         -two51,
        -two51 - 1, INT64_MAX, INT64_MIN, 0xFFFFFFFF, -0x100000000LL};
    for (REFERENCE_TIME time : timeEdges) {
        const double expected = static_cast<double>(time);
        const double converted = TimeToDouble(time);
        // Comparing bytes tells 0.0 from -0.0, which == would call equal.
        EXPECT_EQ(std::memcmp(&expected, &converted, sizeof expected), 0) << time;
    }
    std::mt19937_64 random(13);
    for (int i = 0; i < 200000; ++i) {
        // A random shift spreads the values over all magnitudes; without it nearly all would be
        // close to 2^63.
        const int shift = static_cast<int>(random() % 64);
        const REFERENCE_TIME time =
            static_cast<REFERENCE_TIME>(random() >> shift) * (i % 2 ? 1 : -1);
        const double expected = static_cast<double>(time);
        const double converted = TimeToDouble(time);
        ASSERT_EQ(std::memcmp(&expected, &converted, sizeof expected), 0) << time;
        const double fraction = expected + static_cast<double>(random() % 1000) / 1000.0;
        // A time near INT64_MAX becomes 2^63 as a double, and casting that back is undefined, so
        // such values are left out.
        if (std::fabs(fraction) < 9223372036854775808.0) {
            ASSERT_EQ(TruncateToTime(fraction), static_cast<REFERENCE_TIME>(fraction)) << fraction;
        }
    }
}

TEST(TimeArithmetic, SaturatingOffsetsStopAtTheLimits) {
    // INT64_MIN as b has no positive counterpart, so subtraction cannot be tested as adding -b.
    // For a = -5 the difference is 2^63 - 5, which still fits as INT64_MAX - 4; for a = 5 it does
    // not fit and stops at INT64_MAX.
    struct {
        REFERENCE_TIME a;
        REFERENCE_TIME b;
        REFERENCE_TIME sum;
        REFERENCE_TIME difference;
    } cases[] = {{INT64_MAX, 1, INT64_MAX, INT64_MAX - 1},
                 {INT64_MIN, -1, INT64_MIN, INT64_MIN + 1},
                 {INT64_MIN, 1, INT64_MIN + 1, INT64_MIN},
                 {INT64_MAX, -1, INT64_MAX - 1, INT64_MAX},
                 {-5, INT64_MIN, INT64_MIN, INT64_MAX - 4},
                 {5, INT64_MIN, INT64_MIN + 5, INT64_MAX},
                 {5, -7, -2, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(SaturatingSubtract(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
}

} // namespace
