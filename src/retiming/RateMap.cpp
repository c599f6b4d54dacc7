/*
 * Converts times between input and output through a short list of points, each governing the times
 * from itself to the next. A new point takes its output from the segment before it, so
 * neighbouring segments meet. Lookups rely on at least one point being present, which construction
 * and every later change preserve.
 */
#include "retiming/RateMap.h"

#include <cstdint>
#include <cstring>

#include "retiming/TimeArithmetic.h"

REFERENCE_TIME MapInputByReference(REFERENCE_TIME time, double rate, REFERENCE_TIME input,
                                   REFERENCE_TIME output) {
    // From the point (1000, 500) at rate 2, time 1400 maps to 400 / 2 + 500 = 700, while the
    // earlier time 400 maps in proportion to 400 * 500 / 1000 = 200.
    if (time >= input || input == 0) {
        if (IsPlainTime(time) && IsPlainTime(input) && IsPlainTime(output)) {
            return PlainRateFormula(time, input, rate, output);
        }
        return SaturatingAdd(RoundToTime(TimeToDouble(SaturatingSubtract(time, input)) / rate),
                             output);
    }
    return RoundToTime(TimeToDouble(time) * TimeToDouble(output) / TimeToDouble(input));
}

REFERENCE_TIME MapOutputByReference(REFERENCE_TIME time, double rate, REFERENCE_TIME input,
                                    REFERENCE_TIME output) {
    // An output of 0 must take this branch, as the proportion below would divide by it.
    if (time >= output || output == 0) {
        return SaturatingAdd(
            RoundToTime(static_cast<double>(SaturatingSubtract(time, output)) * rate), input);
    }
    return RoundToTime(static_cast<double>(input) * static_cast<double>(time) /
                       static_cast<double>(output));
}

void CRateMap::Restart(double rate) {
    m_points[0] = {0, 0, rate};
    m_count = 1;
}

void CRateMap::ChangeAt(REFERENCE_TIME at, double rate) {
    QMRateMapPoint& last = m_points[m_count - 1];
    // Replacing the rate here avoids a second point at the same input.
    if (at <= last.input) {
        last.rate = rate;
        return;
    }
    // Computed before the store below, because in a full map `last` is the slot that gets
    // overwritten.
    const QMRateMapPoint point{at, MapInputByReference(at, last.rate, last.input, last.output),
                               rate};
    if (m_count == kCapacity) {
        std::memmove(&m_points[0], &m_points[1], (kCapacity - 1) * sizeof(QMRateMapPoint));
        --m_count;
    }
    m_points[m_count++] = point;
}

void CRateMap::SetLastRate(double rate) {
    m_points[m_count - 1].rate = rate;
}

void CRateMap::Assign(const QMRateMapPoint* points, size_t count) {
    // A count out of range leaves the map unchanged.
    if (count == 0 || count > kCapacity) {
        return;
    }
    std::memcpy(m_points, points, count * sizeof(QMRateMapPoint));
    m_count = count;
}

size_t CRateMap::SegmentAt(REFERENCE_TIME time) const {
    size_t index = m_count - 1;
    while (index > 0 && time < m_points[index].input) {
        --index;
    }
    return index;
}

REFERENCE_TIME CRateMap::SegmentEnd(size_t index) const {
    return index + 1 < m_count ? m_points[index + 1].input : INT64_MAX;
}

REFERENCE_TIME CRateMap::Map(REFERENCE_TIME time) const {
    const QMRateMapPoint& point = m_points[SegmentAt(time)];
    return MapInputByReference(time, point.rate, point.input, point.output);
}

REFERENCE_TIME CRateMap::Unmap(REFERENCE_TIME time) const {
    // Searches by output, since `time` is on the output line here.
    size_t index = m_count - 1;
    while (index > 0 && time < m_points[index].output) {
        --index;
    }
    const QMRateMapPoint& point = m_points[index];
    return MapOutputByReference(time, point.rate, point.input, point.output);
}
