#pragma once
#include <cstddef>

// The offset within [lowest, highest] frames at which `candidates` looks most like
// `reference` (`length` frames of `channels` interleaved values): the largest
// cross-correlation, summed over the channels, normalised by the candidate's energy.
// `candidates` points at offset 0 and must be readable from `lowest` to
// `highest + length - 1`. A coarse pass over every `step`-th offset and frame finds the
// region, a fine pass around it the offset. Without any positive match (silence) the offset
// nearest 0 is answered, so silence keeps its place.
int FindBestOffset(const float* reference, const float* candidates, int lowest, int highest,
                   int length, int step, size_t channels);

// Among the offsets within `reach` frames of 0, the one nearest 0 at which `candidates`
// matches `reference` with a normalised correlation of at least `threshold` (a silent
// reference matches anywhere); without any, the best match. Reads like FindBestOffset.
int FindNearestGoodOffset(const float* reference, const float* candidates, int reach, int length,
                          size_t channels, double threshold);

// Among the offsets within `reach` frames of 0, the one nearest 0 that is a peak of the
// normalised correlation (no neighbour matches better) of at least `threshold`: true and
// `*offset` set, or false without one. Reads like FindBestOffset, one frame further out.
bool FindNearestGoodPeak(const float* reference, const float* candidates, int reach, int length,
                         size_t channels, double threshold, int* offset);
