/*
 * Checks the time arithmetic against the plain C++ expressions it must equal: casts between double
 * and REFERENCE_TIME, the rate formula for a pair of times, and sums that stop at the 64-bit
 * limits. The rate formula tests build their terms first, pass pairs of times to
 * MapPairByRateFormula and work out each result again with an ordinary division. The random
 * generators have fixed seeds, so a failing value turns up again in the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "filter/TimeArithmetic.h"

namespace {

// The conversions must give the plain casts' bits (the 32-bit build computes them
// differently): the edges of each branch, then random values of every magnitude.
TEST(TimeArithmetic, ConversionsMatchThePlainCasts) {
    // The values sit on both sides of 2^31, 2^32, 2^51 and 2^52, from where a double has no
    // fraction left. 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it rounds
    // to 1.0, so a truncation built on rounding could return 1 instead of 0. 2^63 is absent
    // because the plain cast is undefined there.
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
        // Compares bytes, since == would take 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(&expected, &converted, sizeof expected), 0) << time;
    }
    std::mt19937_64 random(13);
    for (int i = 0; i < 200000; ++i) {
        const int shift = static_cast<int>(random() % 64);
        const REFERENCE_TIME time =
            static_cast<REFERENCE_TIME>(random() >> shift) * (i % 2 ? 1 : -1);
        const double expected = static_cast<double>(time);
        const double converted = TimeToDouble(time);
        ASSERT_EQ(std::memcmp(&expected, &converted, sizeof expected), 0) << time;
        const double fraction = expected + static_cast<double>(random() % 1000) / 1000.0;
        // A time close to INT64_MAX converts to 2^63, which no longer fits REFERENCE_TIME; casting
        // it back would be undefined, so such values are skipped.
        if (std::fabs(fraction) < 9223372036854775808.0) {
            ASSERT_EQ(TruncateToTime(fraction), static_cast<REFERENCE_TIME>(fraction)) << fraction;
        }
    }
}

// The streaming path maps both times of a sample at once (side by side in SSE2 on
// the 32-bit build): within its range it must give the plain formula's result
// with the plain casts, and outside it must decline.
TEST(TimeArithmetic, PairFormulaMatchesThePlainFormulaAndDeclinesOutsideItsRange) {
    const double rates[] = {0.01, 0.3, 1.0 / 3.0, 1.0, 2.0, 2.5, 7.77, 10.0};
    // Near 2^54 doubles are 4 apart, so the origin must be subtracted while both times are still
    // integers, or neighbouring times would merge.
    const REFERENCE_TIME origins[] = {0, 12345, -(REFERENCE_TIME{1} << 40),
                                      REFERENCE_TIME{1} << 54};
    const REFERENCE_TIME offsets[] = {0, 77, -(REFERENCE_TIME{1} << 40)};
    std::mt19937_64 random(29);
    for (double rate : rates) {
        // 2^50 bounds both the offset from the origin and its quotient. Below rate 1.0 the
        // division enlarges the offset, so the limit shrinks with the rate: at 0.01 it is
        // 11258999068426.24, top becomes 11258999068427, and the last offset allowed is
        // 11258999068426.
        const double limit = 1125899906842624.0 * std::fmin(rate, 1.0);
        // The first offset outside the range.
        const auto top = static_cast<REFERENCE_TIME>(std::ceil(limit));
        for (REFERENCE_TIME origin : origins) {
            for (REFERENCE_TIME offset : offsets) {
                const RateFormulaTerms terms = MakeRateFormulaTerms(rate, origin, offset, true);
                ASSERT_EQ(terms.offsetLimit[0], limit);
                // Offsets in range are not negative, so adding 0.5 and truncating rounds to the
                // nearest unit, with halves going up. At rate 2.5 with origin and offset 0, time
                // 399 gives 159.6 + 0.5 and time 400 gives 160 + 0.5, both truncated to 160.
                const auto expected = [&](REFERENCE_TIME time) {
                    return static_cast<REFERENCE_TIME>(static_cast<double>(time - origin) / rate +
                                                       0.5) +
                           offset;
                };
                // Neighbouring entries form the pairs, so 399 and 400 meet and can share one
                // mapped time. The random entries follow in no order, so the second time of a pair
                // may be the earlier one.
                std::vector<REFERENCE_TIME> inRange = {0, 1, 2, 3, 5, 399, 400, top - 2, top - 1};
                for (int i = 0; i < 2000; ++i) {
                    inRange.push_back(
                        static_cast<REFERENCE_TIME>(random() % static_cast<uint64_t>(top)));
                }
                for (size_t i = 0; i + 1 < inRange.size(); ++i) {
                    const REFERENCE_TIME times[2] = {origin + inRange[i], origin + inRange[i + 1]};
                    REFERENCE_TIME mapped[2] = {0, 0};
                    const PairMapping mapping = MapPairByRateFormula(times, terms, mapped);
                    ASSERT_NE(mapping, PairMapping::Declined) << times[0];
                    ASSERT_EQ(mapped[0], expected(times[0])) << rate << " " << times[0];
                    ASSERT_EQ(mapped[1], expected(times[1])) << rate << " " << times[1];
                    ASSERT_EQ(mapping == PairMapping::MappedToOneTime, mapped[0] == mapped[1])
                        << rate << " " << times[0] << " " << times[1];
                }
                const REFERENCE_TIME outside[][2] = {
                    {-1, 0},        {0, -1},
                    {top, 0},       {0, top},
                    {top - 1, top}, {INT64_MIN, 0},
                    {0, INT64_MAX}, {-(REFERENCE_TIME{1} << 52), 0}};
                for (const auto& pair : outside) {
                    // Offsets that wrap around the 64-bit range as well.
                    const REFERENCE_TIME times[2] = {
                        static_cast<REFERENCE_TIME>(static_cast<uint64_t>(origin) +
                                                    static_cast<uint64_t>(pair[0])),
                        static_cast<REFERENCE_TIME>(static_cast<uint64_t>(origin) +
                                                    static_cast<uint64_t>(pair[1]))};
                    // Prefilled with 7 to show that declining leaves the first output as it was.
                    REFERENCE_TIME mapped[2] = {7, 7};
                    EXPECT_EQ(MapPairByRateFormula(times, terms, mapped), PairMapping::Declined)
                        << times[0];
                    EXPECT_EQ(mapped[0], 7);
                }
            }
        }
        // With false as the last argument the terms decline even offsets 0 and 1, which the same
        // rate accepts with true.
        const RateFormulaTerms none = MakeRateFormulaTerms(rate, 0, 0, false);
        const REFERENCE_TIME times[2] = {0, 1};
        REFERENCE_TIME mapped[2];
        EXPECT_EQ(MapPairByRateFormula(times, none, mapped), PairMapping::Declined);
    }
}

// Times whose quotient lies next to a half unit, where rounding decides, and on
// it (the even rates): a product with the inverse rate can round otherwise than
// the quotient there, at small times and large ones.
TEST(TimeArithmetic, PairFormulaRoundsQuotientsNextToAHalfAsThePlainFormula) {
    std::vector<double> rates = {0.01, 0.3, 0.7, 1.0 / 3.0, 1.1, 1.7, 3.0, 6.0, 7.77, 9.99, 10.0};
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> anyRate(0.01, 10.0);
    for (int i = 0; i < 20; ++i) {
        rates.push_back(anyRate(random));
    }
    for (double rate : rates) {
        const RateFormulaTerms terms = MakeRateFormulaTerms(rate, 0, 0, true);
        const double limit = terms.offsetLimit[0];
        // n grows by about a tenth each round, and by at least 1, so a few hundred steps reach the
        // limit. The 4.0 leaves room for the largest time used below, nearHalf + 3.
        for (double n = 1.0; (n + 0.5) * rate + 4.0 < limit; n = std::floor(n * 1.1) + 1.0) {
            // At rate 6.0 and n = 1 this is 9, whose quotient is exactly 1.5 and rounds up to 2,
            // while 8 gives 1.33 and rounds to 1.
            const auto nearHalf = static_cast<REFERENCE_TIME>((n + 0.5) * rate);
            // Starts at time 0 when nearHalf is 0 or 1, as a negative offset would be declined.
            for (REFERENCE_TIME step = nearHalf < 2 ? -nearHalf : -2; step <= 2; ++step) {
                const REFERENCE_TIME times[2] = {nearHalf + step, nearHalf + step + 1};
                REFERENCE_TIME mapped[2] = {0, 0};
                const PairMapping mapping = MapPairByRateFormula(times, terms, mapped);
                ASSERT_NE(mapping, PairMapping::Declined) << rate << " " << times[0];
                ASSERT_EQ(mapping == PairMapping::MappedToOneTime, mapped[0] == mapped[1])
                    << rate << " " << times[0];
                for (int i = 0; i < 2; ++i) {
                    ASSERT_EQ(mapped[i], static_cast<REFERENCE_TIME>(
                                             static_cast<double>(times[i]) / rate + 0.5))
                        << rate << " " << times[i];
                }
            }
        }
    }
}

TEST(TimeArithmetic, SaturatingOffsetsStopAtTheLimits) {
    // With b = INT64_MIN the difference can't be had by adding -b, which doesn't fit in 64 bits:
    // -5 - INT64_MIN is INT64_MAX - 4 and fits, while 5 - INT64_MIN passes the end and stops at
    // INT64_MAX.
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
