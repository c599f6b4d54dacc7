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
