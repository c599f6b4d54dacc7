/*
 * Builds what goes before a trace line that begins with a line feed. Format collects the fields in
 * a PrefixText, then joins them with the rest of the text. The stamp is a local time read once, at
 * the first stamped line, plus the milliseconds a stopwatch has counted since, so later changes to
 * the system clock do not show. The previous stamp is kept to set off lines that follow a pause.
 */
#include "diag/TracePrefix.h"

#include <cstdio>
#include <cstring>

#include "diag/Trace.h"

namespace {

constexpr size_t kPrefixSize = 50;
constexpr LONGLONG kMsPerSecond = 1000;
constexpr LONGLONG kMsPerMinute = 60 * kMsPerSecond;
constexpr LONGLONG kMsPerHour = 60 * kMsPerMinute;
constexpr LONGLONG kMsPerDay = 24 * kMsPerHour;
constexpr LONGLONG kBlankLineGapMs = 100;

// The prefix under construction; a field that does not fit is left out whole.
class PrefixText {
public:
    bool Append(const char* field) {
        const size_t length = strlen(field);
        // One byte stays free for the terminator, so the prefix holds at most 49 characters. After
        // a refusal a shorter field may still fit.
        if (m_length + length >= sizeof(m_text)) {
            return false;
        }
        memcpy(m_text + m_length, field, length + 1);
        m_length += length;
        return true;
    }
    const char* Text() const { return m_text; }

private:
    char m_text[kPrefixSize] = {};
    size_t m_length = 0;
};

CTracePrefix g_modulePrefix;

} // namespace

LONGLONG TraceStampFromTime(const SYSTEMTIME& base, LONGLONG elapsedMs) {
    // For example, 23:59:59.900 plus 200 ms carries up to hour 24, which becomes 0, and the stamp
    // is 100.
    LONGLONG milliseconds = base.wMilliseconds + elapsedMs;
    LONGLONG seconds = base.wSecond + milliseconds / 1000;
    milliseconds %= 1000;
    LONGLONG minutes = base.wMinute + seconds / 60;
    seconds %= 60;
    LONGLONG hours = base.wHour + minutes / 60;
    minutes %= 60;
    if (hours >= 24) {
        hours -= 24;
    }
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

void FormatTraceStamp(char* out, size_t outSize, LONGLONG t, LONGLONG previous) {
    // A stamp that has wrapped at midnight is smaller than the previous one and gets no blank
    // line.
    const char* gap = previous != -1 && t - previous > kBlankLineGapMs ? "\n" : "";
    if (t <= kMsPerDay) {
        snprintf(out, outSize, "%s%02d:%02d:%02d.%03d: ", gap, static_cast<int>(t / kMsPerHour),
                 static_cast<int>(t % kMsPerHour / kMsPerMinute),
                 static_cast<int>(t % kMsPerMinute / kMsPerSecond),
                 static_cast<int>(t % kMsPerSecond));
        return;
    }
    // A stamp of 25 hours gives "+1d 01:00:00.000: ".
    const LONGLONG inDay = t % kMsPerDay;
    snprintf(out, outSize, "%s+%dd %02d:%02d:%02d.%03d: ", gap, static_cast<int>(t / kMsPerDay),
             static_cast<int>(inDay / kMsPerHour),
             static_cast<int>(inDay % kMsPerHour / kMsPerMinute),
             static_cast<int>(inDay % kMsPerMinute / kMsPerSecond),
             static_cast<int>(inDay % kMsPerSecond));
}

// Without a name the stopwatch traces nothing when it is destroyed.
CTracePrefix::CTracePrefix() : m_clock(nullptr, 0, nullptr) {}

LONGLONG CTracePrefix::NextStamp() {
    LONGLONG elapsed = 0;
    if (m_firstStamp) {
        GetLocalTime(&m_baseTime);
        // Restarted right after the local time is read, so that the base and the elapsed time
        // count from the same moment.
        m_clock.Restart();
        m_firstStamp = false;
    } else {
        elapsed = m_clock.ElapsedMs();
    }
    return TraceStampFromTime(m_baseTime, elapsed);
}

const char* CTracePrefix::Format(char* out, size_t outSize, const char* text, DWORD flags) {
    if (text == nullptr || text[0] != '\n' || out == nullptr || outSize == 0) {
        return text;
    }
    PrefixText prefix;
    // Line feeds that do not fit in the prefix stay in the text.
    while (*text == '\n' && prefix.Append("\r\n")) {
        ++text;
    }
    char field[kPrefixSize];
    if (flags & TRACE_TIMESTAMP) {
        const LONGLONG stamp = NextStamp();
        FormatTraceStamp(field, sizeof(field), stamp, m_previousStamp);
        prefix.Append(field);
        m_previousStamp = stamp;
    }
    if (flags & TRACE_HANDLE_COUNT) {
        DWORD handles = 0;
        // A count of -1 in the line means that the query failed.
        const int count =
            GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int>(handles) : -1;
        snprintf(field, sizeof(field), "%4d ", count);
        prefix.Append(field);
    }
    if (flags & TRACE_THREAD_ID) {
        snprintf(field, sizeof(field), "%08lx: ", static_cast<unsigned long>(GetCurrentThreadId()));
        prefix.Append(field);
    }
    // The text is read while out is written, so the two must not overlap. A result that is too
    // long loses its tail.
    snprintf(out, outSize, "%s%s", prefix.Text(), text);
    return out;
}

const char* FormatTracePrefix(char* out, size_t outSize, const char* text) {
    return g_modulePrefix.Format(out, outSize, text, TraceFlags);
}
