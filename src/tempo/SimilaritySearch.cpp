/*
 * Finds where a stretch of audio best continues another by correlating a reference with the
 * same-length candidate at shifted frame offsets. FindBestOffset ranks a whole range with a cheap
 * score in a coarse and a fine pass. The other two searches walk outwards from offset 0 and stop
 * at the first offset that meets a normalised threshold, so they favour closeness over the best
 * match. All of them read candidates at negative offsets too, so the caller's buffer must reach
 * back before the pointer.
 */
#include "tempo/SimilaritySearch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

struct Match {
    int offset;
    double score;
};

// dot * |dot| / energy orders offsets like dot / sqrt(energy) without a root.
struct Layout {
    size_t values; // length times channels
    size_t stride; // values between the frames looked at
    size_t channels;
};

// The sign of the dot product survives the squaring, so opposite phase ranks below silence: dot 6
// with energy 4 scores 9, dot -6 scores -9. The reference's energy is left out because it is the
// same for every offset compared under one layout.
double Score(const float* reference, const float* candidate, const Layout& layout) {
    float dot = 0.0F;
    float energy = 0.0F;
    // Stride and length are both multiples of the channel count, so skipping frames still reads
    // whole frames and never passes the end.
    for (size_t frame = 0; frame < layout.values; frame += layout.stride) {
        for (size_t i = frame; i < frame + layout.channels; ++i) {
            dot += reference[i] * candidate[i];
            energy += candidate[i] * candidate[i];
        }
    }
    if (!(energy > 0.0F)) {
        return 0.0;
    }
    return static_cast<double>(dot) * static_cast<double>(dot < 0.0F ? -dot : dot) /
           static_cast<double>(energy);
}

Match BestOf(const float* reference, const float* candidates, int from, int to, int offsetStep,
             const Layout& layout, Match best) {
    for (int offset = from; offset <= to; offset += offsetStep) {
        const double score = Score(reference,
                                   candidates + static_cast<std::ptrdiff_t>(offset) *
                                                    static_cast<std::ptrdiff_t>(layout.channels),
                                   layout);
        // Strictly greater, so the lowest of equal offsets wins, and a zero or negative score
        // cannot replace a start of 0.
        if (score > best.score) {
            best = {offset, score};
        }
    }
    return best;
}

} // namespace

int FindBestOffset(const float* reference, const float* candidates, int lowest, int highest,
                   int length, int step, size_t channels) {
    // Needs lowest <= highest. This is the answer when no offset scores above 0; for a range of 10
    // to 50 it is 10.
    const int nearestZero = std::clamp(0, lowest, highest);
    const Match none{nearestZero, 0.0};
    if (step < 1) {
        step = 1;
    }
    const size_t values = static_cast<size_t>(length) * channels;
    const Layout coarseLayout{values, static_cast<size_t>(step) * channels, channels};
    const Layout fineLayout{values, channels, channels};
    const Match coarse =
        step > 1 ? BestOf(reference, candidates, lowest, highest, step, coarseLayout, none) : none;
    // The fine pass covers the offsets the coarse one skipped on either side of its best: with
    // step 6 and coarse offset 36 it tries 31 to 41, cut to the range. With step 1 there was no
    // coarse pass, so it tries the whole range.
    const int from = step > 1 ? std::max(lowest, coarse.offset - step + 1) : lowest;
    const int to = step > 1 ? std::min(highest, coarse.offset + step - 1) : highest;
    // The coarse score is of another measure; the fine pass starts from nothing.
    return BestOf(reference, candidates, from, to, 1, fineLayout, none).offset;
}

namespace {

// dot / sqrt(energies), 1 against a silent reference, 0 against a silent candidate.
double NormalisedCorrelation(const float* reference, const float* candidate, size_t values) {
    double dot = 0.0;
    double referenceEnergy = 0.0;
    double candidateEnergy = 0.0;
    for (size_t i = 0; i < values; ++i) {
        dot += static_cast<double>(reference[i]) * candidate[i];
        referenceEnergy += static_cast<double>(reference[i]) * reference[i];
        candidateEnergy += static_cast<double>(candidate[i]) * candidate[i];
    }
    // Tested before the candidate's energy, so silence against silence counts as a full match and
    // the nearest offset is taken.
    if (!(referenceEnergy > 0.0)) {
        return 1.0;
    }
    if (!(candidateEnergy > 0.0)) {
        return 0.0;
    }
    return dot / std::sqrt(referenceEnergy * candidateEnergy);
}

} // namespace

int FindNearestGoodOffset(const float* reference, const float* candidates, int reach, int length,
                          size_t channels, double threshold) {
    const size_t values = static_cast<size_t>(length) * channels;
    const auto at = [&](int offset) {
        return NormalisedCorrelation(reference,
                                     candidates + static_cast<std::ptrdiff_t>(offset) *
                                                      static_cast<std::ptrdiff_t>(channels),
                                     values);
    };
    Match best{0, at(0)};
    if (best.score >= threshold) {
        return 0;
    }
    for (int distance = 1; distance <= reach; ++distance) {
        // The negative side is tried first, so it wins when both offsets at a distance reach the
        // threshold.
        for (const int offset : {-distance, distance}) {
            const double score = at(offset);
            if (score >= threshold) {
                return offset;
            }
            // Kept for the case that nothing reaches the threshold; among equal scores the one
            // nearer 0 stays.
            if (score > best.score) {
                best = {offset, score};
            }
        }
    }
    return best.offset;
}

bool FindNearestGoodPeak(const float* reference, const float* candidates, int reach, int length,
                         size_t channels, double threshold, int* offset) {
    const size_t values = static_cast<size_t>(length) * channels;
    const auto at = [&](int candidate) {
        return NormalisedCorrelation(reference,
                                     candidates + static_cast<std::ptrdiff_t>(candidate) *
                                                      static_cast<std::ptrdiff_t>(channels),
                                     values);
    };
    for (int distance = 0; distance <= reach; ++distance) {
        for (const int candidate : {-distance, distance}) {
            const double score = at(candidate);
            // The neighbours are correlated only once the score reaches the threshold, which
            // spares two full sums elsewhere. Equal neighbours are allowed, so a flat top counts
            // as a peak. At distance `reach` these reads go one frame beyond it.
            if (score >= threshold && score >= at(candidate - 1) && score >= at(candidate + 1)) {
                *offset = candidate;
                return true;
            }
            // Minus 0 and 0 are the same offset, so the second try is skipped.
            if (distance == 0) {
                break;
            }
        }
    }
    return false;
}
