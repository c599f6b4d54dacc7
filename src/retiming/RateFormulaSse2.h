#pragma once
#include <windows.h>
#include <strmif.h>

#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "retiming/RateFormula.h"

// The rate formula's terms laid out for SSE2: each held once for each lane, so that
// a pair loads with one instruction, and the inverse rate with its rounding margin,
// so that most times map by a product instead of a quotient.
struct Sse2RateFormulaTerms {
    REFERENCE_TIME origin[2];
    REFERENCE_TIME offset[2];
    double rate[2];
    double inverseRate[2];
    // A rounded product closer to an integer than tieMargin times itself is mapped
    // by the quotient instead.
    double tieMargin[2];
    double offsetLimit[2];
    // Twice the rate: no input lasting as long maps to a single time.
    double distinctDuration;
};

inline Sse2RateFormulaTerms MakeSse2RateFormulaTerms(const RateFormulaTerms& terms) {
    // 1/rate and the product with it each round once, so the product lies within
    // 4 units in the last place (ulp) of the quotient: plus 0.5, it rounds down to
    // the same integer unless it lies within about 7 ulp of one. A margin of 32
    // ulp, 2^-48 times the value, sends those few to the quotient. The inverse of a
    // power of two is exact, and so is the product: no margin.
    int exponent = 0;
    constexpr double two48th = 1.0 / 281474976710656.0;
    const double rate = terms.rate;
    const double margin = std::frexp(rate, &exponent) == 0.5 ? 0.0 : two48th;
    const double inverse = 1.0 / rate;
    const double limit = terms.offsetLimit;
    return {{terms.origin, terms.origin},
            {terms.offset, terms.offset},
            {rate, rate},
            {inverse, inverse},
            {margin, margin},
            {limit, limit},
            2.0 * rate};
}

// MapPairByRateFormula with both times side by side in SSE2: 64-bit integer lanes
// for the offsets, both double lanes for the quotient and truncation. A 32-bit
// target has no 64-bit conversion between doubles and integers, and its x87 one
// switches the rounding mode twice. The same results as MapPairByRateFormula.
inline PairMapping MapPairBySse2RateFormula(const REFERENCE_TIME times[2],
                                            const Sse2RateFormulaTerms& terms,
                                            REFERENCE_TIME mapped[2]) {
    // The chain from the sample's times to the mapped ones is kept short: the
    // range check only feeds a branch.
    alignas(16) static constexpr double two52Pair[2] = {4503599627370496.0, 4503599627370496.0};
    alignas(16) static constexpr double halfPair[2] = {0.5, 0.5};
    alignas(16) static constexpr double signPair[2] = {-0.0, -0.0};
    const __m128d two52 = _mm_load_pd(two52Pair);
    const __m128i two52Bits = _mm_castpd_si128(two52);
    // On a 32-bit target the sample wrote each time as two 32-bit words; loads of
    // the same width take them straight from the store buffer.
    const auto* words = reinterpret_cast<const uint32_t*>(times);
    const __m128i timeLanes = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm_loadu_si32(&words[0]), _mm_loadu_si32(&words[1])),
        _mm_unpacklo_epi32(_mm_loadu_si32(&words[2]), _mm_loadu_si32(&words[3])));
    // The bits of 2^52 plus the offset: for an offset in [0, 2^52) that is the double
    // 2^52 + offset exactly. Any other offset gives a double whose difference from
    // 2^52 is negative, at least 2^52 or NaN, so the range check below holds only
    // for offsets inside the range.
    const __m128i origin = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms.origin));
    const __m128d values = _mm_sub_pd(
        _mm_castsi128_pd(_mm_add_epi64(timeLanes, _mm_sub_epi64(two52Bits, origin))), two52);
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(values, _mm_setzero_pd()),
                                       _mm_cmplt_pd(values, _mm_loadu_pd(terms.offsetLimit)));
    if (_mm_movemask_pd(inRange) != 3) {
        return PairMapping::Declined;
    }
    // The quotient as a product with the inverse rate, which is quicker. Where it
    // could round to another integer than the quotient would (near an integer, see
    // MakeSse2RateFormulaTerms), the quotient is taken instead.
    const __m128d half = _mm_load_pd(halfPair);
    __m128d rounded = _mm_add_pd(_mm_mul_pd(values, _mm_loadu_pd(terms.inverseRate)), half);
    __m128d shifted = _mm_add_pd(rounded, two52);
    __m128d nearest = _mm_sub_pd(shifted, two52);
    const __m128d distance = _mm_andnot_pd(_mm_load_pd(signPair), _mm_sub_pd(rounded, nearest));
    const __m128d margin = _mm_mul_pd(rounded, _mm_loadu_pd(terms.tieMargin));
    if (__builtin_expect(_mm_movemask_pd(_mm_cmplt_pd(distance, margin)) != 0, 0)) {
        rounded = _mm_add_pd(_mm_div_pd(values, _mm_loadu_pd(terms.rate)), half);
        shifted = _mm_add_pd(rounded, two52);
        nearest = _mm_sub_pd(shifted, two52);
    }
    // Truncation in both lanes: below 2^52 the nearest integer's bits lie in the
    // mantissa of the value plus 2^52; less one (the comparison's all-ones mask)
    // where that integer lies beyond the value.
    const __m128i beyond = _mm_castpd_si128(_mm_cmplt_pd(rounded, nearest));
    const __m128i offset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms.offset));
    const __m128i result = _mm_add_epi64(
        _mm_add_epi64(_mm_castpd_si128(shifted), _mm_sub_epi64(offset, two52Bits)), beyond);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&mapped[0]), result);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&mapped[1]), _mm_unpackhi_epi64(result, result));
    // A sample that lasts at least twice the rate maps to two times: each rounding
    // moves a quotient below 2^50 by at most a quarter unit. Settled by the input.
    const double duration = _mm_cvtsd_f64(_mm_sub_sd(_mm_unpackhi_pd(values, values), values));
    if (duration >= terms.distinctDuration) {
        return PairMapping::Mapped;
    }
    // Equal lanes: all four 32-bit words equal their counterparts in the other lane.
    const __m128i sameWords =
        _mm_cmpeq_epi32(result, _mm_shuffle_epi32(result, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_movemask_ps(_mm_castsi128_ps(sameWords)) == 0xF ? PairMapping::MappedToOneTime
                                                               : PairMapping::Mapped;
}
