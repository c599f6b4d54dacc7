#pragma once
#include <windows.h>
#include <strmif.h>

// Conversions of double results to REFERENCE_TIME: truncation toward zero,
// saturating at the ends of the 64-bit range (so the "no stop" marker survives).
REFERENCE_TIME TruncateToTime(double value);

// Adds 0.5, then truncates toward zero.
inline REFERENCE_TIME RoundToTime(double value) {
    return TruncateToTime(value + 0.5);
}
