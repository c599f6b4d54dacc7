#pragma once
#include <windows.h>

#include "diag/Stopwatch.h"

// Time of day in milliseconds: base plus elapsed, carried into seconds, minutes and hours;
// an hour of 24 or more loses 24 once, so a span of days still shows beyond one day.
LONGLONG TraceStampFromTime(const SYSTEMTIME& base, LONGLONG elapsedMs);

// The stamp field for time t: a line feed first when t is more than 100 ms after the
// previous stamp (-1: none), then "hh:mm:ss.mmm: ", or "+Nd hh:mm:ss.mmm: " past one day.
void FormatTraceStamp(char* out, size_t outSize, LONGLONG t, LONGLONG previous);

// The prefix state of one module: the base time taken at the first stamped line, the
// stopwatch started then, and the previous stamp.
class CTracePrefix {
public:
    CTracePrefix();
    CTracePrefix(const CTracePrefix&) = delete;
    CTracePrefix& operator=(const CTracePrefix&) = delete;

    // A text that starts with line feeds gets them as CR LF, then the fields that flags
    // ask for; the result is out. Any other text is returned unchanged.
    const char* Format(char* out, size_t outSize, const char* text, DWORD flags);

private:
    LONGLONG NextStamp();

    bool m_firstStamp = true;
    SYSTEMTIME m_baseTime = {};
    CStopwatch m_clock;
    LONGLONG m_previousStamp = -1;
};

// The module's prefix with the module's flags.
const char* FormatTracePrefix(char* out, size_t outSize, const char* text);
