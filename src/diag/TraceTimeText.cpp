/*
 * Names the two extreme times itself and passes others on as milliseconds, at 10,000 units of 100
 * ns each.
 */
#include "diag/TraceTimeText.h"

#include "diag/Trace.h"

const char* FormatTraceTime(REFERENCE_TIME time) {
    constexpr REFERENCE_TIME maxTime = 0x7FFFFFFFFFFFFFFFLL;
    if (time == maxTime) {
        return "MAX_INT64";
    }
    if (time == -maxTime) {
        return "MIN_INT64";
    }
    return FormatTraceMilliseconds(time / 10000);
}
