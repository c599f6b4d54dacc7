/*
 * Checks the two ways of mapping a pair of times by the rate formula, portable and SSE2, against
 * the formula written out in plain casts. The tests are value-parameterised: each body goes
 * through the fixture's Map, which calls the mapper of the current parameter, so both mappers face
 * the same inputs. One test covers the accepted range and its edges for many rates, origins and
 * offsets; the other aims at quotients where rounding is most delicate. Both also check that the
 * returned PairMapping agrees with the two mapped times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "retiming/RateFormula.h"
#include "retiming/RateFormulaSse2.h"

namespace {

// One way to map a sample's pair of times by the rate formula's terms.
struct PairMapper {
    // Ends up in the test's name, so it must stay unique and keep to letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    PairMapping (*map)(const REFERENCE_TIME times[2], const RateFormulaTerms& terms,
                       REFERENCE_TIME mapped[2]);
};

// Gives the SSE2 mapper the signature PairMapper wants. It rebuilds the SSE2 terms from the
// portable ones on each call, so a test prepares one set of terms for both mappers.
PairMapping MapBySse2(const REFERENCE_TIME times[2], const RateFormulaTerms& terms,
                      REFERENCE_TIME mapped[2]) {
    return MapPairBySse2RateFormula(times, MakeSse2RateFormulaTerms(terms), mapped);
}

const PairMapper kMappers[] = {{"Portable", MapPairByRateFormula}, {"Sse2", MapBySse2}};

class PairFormula : public ::testing::TestWithParam<PairMapper> {
protected:
    PairMapping Map(const REFERENCE_TIME times[2], const RateFormulaTerms& terms,
                    REFERENCE_TIME mapped[2]) const {
        return GetParam().map(times, terms, mapped);
    }
};

INSTANTIATE_TEST_SUITE_P(Engine, PairFormula, ::testing::ValuesIn(kMappers),
                         [](const ::testing::TestParamInfo<PairMapper>& mapper) {
                             return std::string(mapper.param.name);
                         });

// Within its range a pair mapping must give the plain formula's result with the
// plain casts, and outside it must decline.
TEST_P(PairFormula, MatchesThePlainFormulaAndDeclinesOutsideItsRange) {
    const double rates[] = {0.01, 0.3, 1.0 / 3.0, 1.0, 2.0, 2.5, 7.77, 10.0};
    // With the origin at 2^54 the times lie beyond 2^53, where a double no longer holds every
    // integer. A mapper that converted the time before subtracting the origin would lose low bits
    // and fail here.
    const REFERENCE_TIME origins[] = {0, 12345, -(REFERENCE_TIME{1} << 40),
                                      REFERENCE_TIME{1} << 54};
    const REFERENCE_TIME offsets[] = {0, 77, -(REFERENCE_TIME{1} << 40)};
    std::mt19937_64 random(29);
    for (double rate : rates) {
        // 2^50, scaled down for rates below 1. At rate 2.0 the limit stays 2^50; at 0.01 it is
        // 11258999068426.24, so top becomes 11258999068427 and top - 1 is the last offset
        // accepted.
        const double limit = 1125899906842624.0 * std::fmin(rate, 1.0);
        // The first offset outside the range.
        const auto top = static_cast<REFERENCE_TIME>(std::ceil(limit));
        for (REFERENCE_TIME origin : origins) {
            for (REFERENCE_TIME offset : offsets) {
                const RateFormulaTerms terms = MakeRateFormulaTerms(rate, origin, offset, true);
                ASSERT_EQ(terms.offsetLimit, limit);
                // The reference result: subtract in integers, divide, add a half, truncate, then
                // add the offset. At rate 2.0 a distance of 5 gives 2.5 + 0.5 = 3.
                const auto expected = [&](REFERENCE_TIME time) {
                    return static_cast<REFERENCE_TIME>(static_cast<double>(time - origin) / rate +
                                                       0.5) +
                           offset;
                };
                // At rate 2.0 the neighbours 399 and 400 give 199.5 + 0.5 and 200 + 0.5, both
                // truncated to 200, so that pair must be reported as MappedToOneTime.
                std::vector<REFERENCE_TIME> inRange = {0, 1, 2, 3, 5, 399, 400, top - 2, top - 1};
                for (int i = 0; i < 2000; ++i) {
                    inRange.push_back(
                        static_cast<REFERENCE_TIME>(random() % static_cast<uint64_t>(top)));
                }
                // Neighbours in the list form the pairs, so the second time may lie before the
                // first or very far from it.
                for (size_t i = 0; i + 1 < inRange.size(); ++i) {
                    const REFERENCE_TIME times[2] = {origin + inRange[i], origin + inRange[i + 1]};
                    REFERENCE_TIME mapped[2] = {0, 0};
                    const PairMapping mapping = Map(times, terms, mapped);
                    ASSERT_NE(mapping, PairMapping::Declined) << times[0];
                    ASSERT_EQ(mapped[0], expected(times[0])) << rate << " " << times[0];
                    ASSERT_EQ(mapped[1], expected(times[1])) << rate << " " << times[1];
                    ASSERT_EQ(mapping == PairMapping::MappedToOneTime, mapped[0] == mapped[1])
                        << rate << " " << times[0] << " " << times[1];
                }
                // One time out of range is enough to decline the pair, whichever of the two it is.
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
                    // The 7 is a marker: a declined call must leave mapped[0] as it was.
                    REFERENCE_TIME mapped[2] = {7, 7};
                    EXPECT_EQ(Map(times, terms, mapped), PairMapping::Declined) << times[0];
                    EXPECT_EQ(mapped[0], 7);
                }
            }
        }
        // Terms made with false as the last argument decline even the pair 0 and 1, which the
        // enabled terms above accept.
        const RateFormulaTerms none = MakeRateFormulaTerms(rate, 0, 0, false);
        const REFERENCE_TIME times[2] = {0, 1};
        REFERENCE_TIME mapped[2];
        EXPECT_EQ(Map(times, none, mapped), PairMapping::Declined);
    }
}

// Times whose quotient lies next to a half unit, where rounding decides, and on
// it (the even rates): a product with the inverse rate can round otherwise than
// the quotient there, at small times and large ones.
TEST_P(PairFormula, RoundsQuotientsNextToAHalfAsThePlainFormula) {
    std::vector<double> rates = {0.01, 0.3, 0.7, 1.0 / 3.0, 1.1, 1.7, 3.0, 6.0, 7.77, 9.99, 10.0};
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> anyRate(0.01, 10.0);
    for (int i = 0; i < 20; ++i) {
        rates.push_back(anyRate(random));
    }
    for (double rate : rates) {
        const RateFormulaTerms terms = MakeRateFormulaTerms(rate, 0, 0, true);
        const double limit = terms.offsetLimit;
        // n grows by about a tenth per round, which reaches the limit in few steps while still
        // visiting small values one by one. The margin of 4 keeps the largest time used, nearHalf
        // + 3, inside the range.
        for (double n = 1.0; (n + 0.5) * rate + 4.0 < limit; n = std::floor(n * 1.1) + 1.0) {
            // At rate 6.0 and n = 1 this is 9, whose quotient is exactly 1.5 and must round to 2,
            // while its neighbour 8 gives 1.
            const auto nearHalf = static_cast<REFERENCE_TIME>((n + 0.5) * rate);
            // Starts later when nearHalf is 0 or 1, because a negative time would be declined.
            for (REFERENCE_TIME step = nearHalf < 2 ? -nearHalf : -2; step <= 2; ++step) {
                const REFERENCE_TIME times[2] = {nearHalf + step, nearHalf + step + 1};
                REFERENCE_TIME mapped[2] = {0, 0};
                const PairMapping mapping = Map(times, terms, mapped);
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

} // namespace
