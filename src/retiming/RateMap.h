#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstddef>

#include "retiming/RateMapPoint.h"

// Input time to output time from one reference point (input, output) at `rate`. Before the
// reference point the history maps proportionally onto 0..output; with the reference input
// at 0 that would divide 0 by 0, so the rate formula serves there too.
REFERENCE_TIME MapInputByReference(REFERENCE_TIME time, double rate, REFERENCE_TIME input,
                                   REFERENCE_TIME output);
// The other way: output time to input time from the same reference point.
REFERENCE_TIME MapOutputByReference(REFERENCE_TIME time, double rate, REFERENCE_TIME input,
                                    REFERENCE_TIME output);

// The piecewise-linear map of a whole stream, or of every stream that shares a rate: a
// first point at the segment's start and one more at each rate change, each starting where
// the map before it stands, so the output time line never jumps. Holds a fixed number of
// points; past that the oldest goes, and times before the first kept point map
// proportionally, as with a single reference point.
class CRateMap {
public:
    static constexpr size_t kCapacity = 32;

    explicit CRateMap(double rate = 1.0) { Restart(rate); }

    // One segment from 0 at `rate`: the map of a new segment.
    void Restart(double rate);
    // The rate changes at input time `at` (no earlier than the last point): the new segment
    // starts at the map's own value there. At the last point itself that point takes the rate.
    void ChangeAt(REFERENCE_TIME at, double rate);
    // The last segment takes `rate` from its own start: a change without a change point.
    void SetLastRate(double rate);
    // Replaces the points with `count` others (at least one, at most kCapacity).
    void Assign(const QMRateMapPoint* points, size_t count);

    REFERENCE_TIME Map(REFERENCE_TIME time) const;
    REFERENCE_TIME Unmap(REFERENCE_TIME time) const;

    // The segment an input time lies in: the last point at or before it, else the first.
    size_t SegmentAt(REFERENCE_TIME time) const;
    // The input time at which segment `index` ends: the next point's, or the largest time.
    REFERENCE_TIME SegmentEnd(size_t index) const;

    size_t Count() const { return m_count; }
    const QMRateMapPoint& Point(size_t index) const { return m_points[index]; }
    const QMRateMapPoint& Last() const { return m_points[m_count - 1]; }
    const QMRateMapPoint* Points() const { return m_points; }

private:
    QMRateMapPoint m_points[kCapacity]{};
    size_t m_count = 0;
};
