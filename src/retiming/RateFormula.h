#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstdint>

// The rate formula of the streaming path, in its portable form: a time t with
// 0 <= t - origin < offsetLimit maps as (t - origin) / rate, rounded (a half added,
// then cut toward zero), plus offset. The limit, 2^50 * min(rate, 1), keeps those
// offsets exact as doubles and their quotients below 2^50, so none of the checked
// arithmetic's range or sign checks can fail; a limit of 0 maps nothing.
struct RateFormulaTerms {
    REFERENCE_TIME origin;
    REFERENCE_TIME offset;
    double rate;
    double offsetLimit;
};

// `mapsAnything` false gives terms whose range is empty.
inline RateFormulaTerms MakeRateFormulaTerms(double rate, REFERENCE_TIME origin,
                                             REFERENCE_TIME offset, bool mapsAnything) {
    constexpr double two50 = 1125899906842624.0;
    const double limit = mapsAnything ? two50 * (rate < 1.0 ? rate : 1.0) : 0.0;
    return {origin, offset, rate, limit};
}

// What a pair mapping did: declined (the times lie outside the terms' range;
// `mapped` is left as it was), or mapped them, to two equal times or not.
enum class PairMapping { Declined, Mapped, MappedToOneTime };

// Both times of a sample through the rate formula, when both lie in the terms'
// range: the reference every faster mapping must equal.
inline PairMapping MapPairByRateFormula(const REFERENCE_TIME times[2],
                                        const RateFormulaTerms& terms, REFERENCE_TIME mapped[2]) {
    // An offset outside [0, 2^63) comes out negative, one beyond the range at or
    // above the limit.
    const auto offsetOf = [&terms](REFERENCE_TIME time) {
        return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(time) -
                                                        static_cast<uint64_t>(terms.origin)));
    };
    const double start = offsetOf(times[0]);
    const double stop = offsetOf(times[1]);
    if (!(start >= 0.0 && start < terms.offsetLimit && stop >= 0.0 && stop < terms.offsetLimit)) {
        return PairMapping::Declined;
    }
    mapped[0] = static_cast<REFERENCE_TIME>(start / terms.rate + 0.5) + terms.offset;
    mapped[1] = static_cast<REFERENCE_TIME>(stop / terms.rate + 0.5) + terms.offset;
    return mapped[0] == mapped[1] ? PairMapping::MappedToOneTime : PairMapping::Mapped;
}
