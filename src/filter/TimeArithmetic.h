#pragma once
#include <windows.h>
#include <strmif.h>

#include <cmath>
#include <cstdint>

#if defined(__i386__)
#include <emmintrin.h>
#endif

namespace time_arithmetic_detail {

#if defined(__i386__)
// A 32-bit target has no 64-bit SSE2 conversion and its x87 one switches the
// rounding mode twice; these truncate a magnitude below 2^63 exactly like the cast.

// From 2^51 up the high and low 32-bit halves convert exactly. Out of line: a
// stream's times stay far below.
__attribute__((noinline, cold)) inline uint64_t TruncateLargeMagnitude(double magnitude) {
    constexpr double two32 = 4294967296.0;
    constexpr double two31 = 2147483648.0;
    const int high = _mm_cvttsd_si32(_mm_set_sd(magnitude * (1.0 / two32)));
    double rest = magnitude - static_cast<double>(high) * two32;
    uint32_t low = 0;
    if (rest >= two31) {
        rest -= two31;
        low = 0x80000000u;
    }
    low += static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(rest)));
    return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
}

// Below 2^51, adding 2^52 leaves the nearest integer in the mantissa bits; one is
// taken off, still in the double (exact: the sum is then above 2^52), when that
// integer lies beyond the value. Below 2^51 rounding up cannot carry into the
// exponent.
inline uint64_t TruncateMagnitude(double magnitude) {
    constexpr double two52 = 4503599627370496.0;
    constexpr double two51 = 2251799813685248.0;
    if (magnitude >= two51) {
        return TruncateLargeMagnitude(magnitude);
    }
    const __m128d value = _mm_set_sd(magnitude);
    const __m128d shifted = _mm_add_sd(value, _mm_set_sd(two52));
    const __m128d beyond = _mm_cmpgt_sd(_mm_sub_sd(shifted, _mm_set_sd(two52)), value);
    const __m128i word = _mm_castpd_si128(_mm_sub_sd(shifted, _mm_and_pd(beyond, _mm_set_sd(1.0))));
    const uint64_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(word));
    const uint64_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(word, 32)));
    return ((high << 32) | low) & ((uint64_t{1} << 52) - 1);
}
#endif

// Truncation of a finite value inside the 64-bit range; equals the cast. The sign
// is a branch: a stream's times keep theirs.
inline REFERENCE_TIME TruncateInRange(double value) {
#if defined(__i386__)
    if (value < 0.0) {
        return static_cast<REFERENCE_TIME>(0 - TruncateMagnitude(-value));
    }
    return static_cast<REFERENCE_TIME>(TruncateMagnitude(value));
#else
    return static_cast<REFERENCE_TIME>(value);
#endif
}

} // namespace time_arithmetic_detail

// A time as a double, rounded to nearest like the plain cast. On a 32-bit target
// the cast goes through the x87 unit and memory. Below 2^51 in magnitude the time
// added to the bits of 1.5 * 2^52 stays in the mantissa, so taking that double
// off leaves the time exactly; above, the two exact halves and one rounding
// addition give the cast's bits.
inline double TimeToDouble(REFERENCE_TIME time) {
#if defined(__i386__)
    const int high = static_cast<int>(time >> 32);
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(time));
    if (static_cast<uint32_t>(high) + (1u << 19) < (1u << 20)) {
        constexpr double bias = 6755399441055744.0;
        const __m128i word =
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)), _mm_cvtsi32_si128(high));
        const __m128i biased = _mm_add_epi64(word, _mm_castpd_si128(_mm_set_sd(bias)));
        return _mm_cvtsd_f64(_mm_sub_sd(_mm_castsi128_pd(biased), _mm_set_sd(bias)));
    }
    const double lowValue = static_cast<double>(static_cast<int>(low ^ 0x80000000u)) + 2147483648.0;
    return static_cast<double>(high) * 4294967296.0 + lowValue;
#else
    return static_cast<double>(time);
#endif
}

// Conversions of double results to REFERENCE_TIME: truncation toward zero,
// saturating at the ends of the 64-bit range (so the "no stop" marker survives).
// Inline: the streaming path runs them twice a sample.
inline REFERENCE_TIME TruncateToTime(double value) {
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
    return time_arithmetic_detail::TruncateInRange(value);
}

// Adds 0.5, then truncates toward zero.
inline REFERENCE_TIME RoundToTime(double value) {
    return TruncateToTime(value + 0.5);
}

// Offsets of mapped times: a sum or difference beyond the 64-bit range stays at
// its end instead of wrapping, so times near the limits keep their sign.
// Written on unsigned words: the overflow builtins compile to a slow sequence on
// 32-bit targets.
inline REFERENCE_TIME SaturatingAdd(REFERENCE_TIME a, REFERENCE_TIME b) {
    const uint64_t sum = static_cast<uint64_t>(a) + static_cast<uint64_t>(b);
    // Overflow: both operands differ in sign from the sum.
    if (((static_cast<uint64_t>(a) ^ sum) & (static_cast<uint64_t>(b) ^ sum)) >> 63 != 0) {
        return b > 0 ? INT64_MAX : INT64_MIN;
    }
    return static_cast<REFERENCE_TIME>(sum);
}

inline REFERENCE_TIME SaturatingSubtract(REFERENCE_TIME a, REFERENCE_TIME b) {
    const uint64_t difference = static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
    // Overflow: the operands differ in sign and the difference has the sign of b.
    if (((static_cast<uint64_t>(a) ^ static_cast<uint64_t>(b)) &
         (static_cast<uint64_t>(a) ^ difference)) >>
            63 !=
        0) {
        return b < 0 ? INT64_MAX : INT64_MIN;
    }
    return static_cast<REFERENCE_TIME>(difference);
}

// Times below 2^55 in magnitude (about 114 years) go through the rate formula at any
// rate from 0.01 up without reaching the 64-bit limits: for them the checks above can
// be skipped.
constexpr REFERENCE_TIME kPlainTimeLimit = REFERENCE_TIME{1} << 55;

inline bool IsPlainTime(REFERENCE_TIME time) {
    return static_cast<uint64_t>(time) + static_cast<uint64_t>(kPlainTimeLimit) <
           2 * static_cast<uint64_t>(kPlainTimeLimit);
}

// (time - origin) / rate rounded, plus offset, for plain times and a rate of at
// least 0.01; the same result as the checked arithmetic.
inline REFERENCE_TIME PlainRateFormula(REFERENCE_TIME time, REFERENCE_TIME origin, double rate,
                                       REFERENCE_TIME offset) {
    return time_arithmetic_detail::TruncateInRange(TimeToDouble(time - origin) / rate + 0.5) +
           offset;
}

// The terms of the rate formula for the streaming path: a time t with
// 0 <= t - origin < offsetLimit maps as (t - origin) / rate, rounded, plus offset.
// The limit, 2^50 * min(rate, 1), keeps those offsets exact as doubles and their
// quotients below 2^50, so none of the formula's range or sign checks can fail; a
// limit of 0 maps nothing. Each term is held once for each SSE2 lane, so that the
// 32-bit build loads a pair with one instruction.
struct RateFormulaTerms {
    REFERENCE_TIME origin[2];
    REFERENCE_TIME offset[2];
    double rate[2];
    // For the 32-bit build, which maps by the product with the inverse rate: a
    // rounded product closer to an integer than tieMargin times itself is mapped
    // by the quotient instead.
    double inverseRate[2];
    double tieMargin[2];
    double offsetLimit[2];
    // Twice the rate: no input lasting as long maps to a single time.
    double distinctDuration;

    REFERENCE_TIME Origin() const { return origin[0]; }
    REFERENCE_TIME Offset() const { return offset[0]; }
    double Rate() const { return rate[0]; }
};

// `mapsAnything` false gives terms whose range is empty.
inline RateFormulaTerms MakeRateFormulaTerms(double rate, REFERENCE_TIME origin,
                                             REFERENCE_TIME offset, bool mapsAnything) {
    constexpr double two50 = 1125899906842624.0;
    const double limit = mapsAnything ? two50 * (rate < 1.0 ? rate : 1.0) : 0.0;
    // 1/rate and the product with it each round once, so the product lies within
    // 4 units in the last place (ulp) of the quotient: plus 0.5, it rounds down to
    // the same integer unless it lies within about 7 ulp of one. A margin of 32
    // ulp, 2^-48 times the value, sends those few to the quotient. The inverse of a
    // power of two is exact, and so is the product: no margin.
    int exponent = 0;
    constexpr double two48th = 1.0 / 281474976710656.0;
    const double margin = std::frexp(rate, &exponent) == 0.5 ? 0.0 : two48th;
    const double inverse = 1.0 / rate;
    return {{origin, origin}, {offset, offset}, {rate, rate}, {inverse, inverse},
            {margin, margin}, {limit, limit},   2.0 * rate};
}

// What MapPairByRateFormula did: declined (the times lie outside the terms'
// range; `mapped` is left as it was), or mapped them, to two equal times or not.
enum class PairMapping { Declined, Mapped, MappedToOneTime };

// Both times of a sample through the rate formula, the same results as
// PlainRateFormula, when both lie in the terms' range.
inline PairMapping MapPairByRateFormula(const REFERENCE_TIME times[2],
                                        const RateFormulaTerms& terms, REFERENCE_TIME mapped[2]) {
#if defined(__i386__)
    // On a 32-bit target the pair goes through SSE2 side by side: 64-bit integer
    // lanes for the offsets, both double lanes for the quotient and truncation.
    // The chain from the sample's times to the mapped ones is kept short: the
    // range check only feeds a branch.
    alignas(16) static constexpr double two52Pair[2] = {4503599627370496.0, 4503599627370496.0};
    alignas(16) static constexpr double halfPair[2] = {0.5, 0.5};
    alignas(16) static constexpr double signPair[2] = {-0.0, -0.0};
    const __m128d two52 = _mm_load_pd(two52Pair);
    const __m128i two52Bits = _mm_castpd_si128(two52);
    // The sample wrote each time as two 32-bit words; loads of the same width take
    // them straight from the store buffer.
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
    // MakeRateFormulaTerms), the quotient is taken instead.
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
    // Truncation as in TruncateMagnitude, in both lanes: the nearest integer's
    // bits, less one (the comparison's all-ones mask) where it lies beyond the value.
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
#else
    // An offset outside [0, 2^63) comes out negative, one beyond the range at or
    // above the limit.
    const auto offsetOf = [&terms](REFERENCE_TIME time) {
        return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(time) -
                                                        static_cast<uint64_t>(terms.Origin())));
    };
    const double start = offsetOf(times[0]);
    const double stop = offsetOf(times[1]);
    const double limit = terms.offsetLimit[0];
    if (!(start >= 0.0 && start < limit && stop >= 0.0 && stop < limit)) {
        return PairMapping::Declined;
    }
    mapped[0] = static_cast<REFERENCE_TIME>(start / terms.Rate() + 0.5) + terms.Offset();
    mapped[1] = static_cast<REFERENCE_TIME>(stop / terms.Rate() + 0.5) + terms.Offset();
    return mapped[0] == mapped[1] ? PairMapping::MappedToOneTime : PairMapping::Mapped;
#endif
}
