/*
 * Measures spans with two clocks: Restart records a tick count and a performance counter start,
 * and ElapsedMs uses the counter unless its frequency or start is missing. The constructor starts
 * the clock, and the destructor of a named stopwatch turns the final span into text for
 * TracePrint.
 */
#include "diag/Stopwatch.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "diag/Trace.h"

namespace {

// The last Windows error as a failure code, even when the error number is 0.
HRESULT LastErrorResult() {
    return static_cast<HRESULT>(0x80070000u | (GetLastError() & 0xFFFFu));
}

} // namespace

CStopwatch::CStopwatch(const char* name, LONG thresholdMs, HRESULT* result)
    : m_thresholdMs(thresholdMs) {
    if (name != nullptr) {
        const size_t size = strlen(name) + 1;
        m_name = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
        // With no name stored, the destructor reports nothing.
        if (m_name == nullptr) {
            if (result != nullptr) {
                *result = E_OUTOFMEMORY;
            }
            return;
        }
        memcpy(m_name, name, size);
    }
    const HRESULT hr = Restart();
    if (result != nullptr) {
        *result = hr;
    }
}

CStopwatch::~CStopwatch() {
    if (m_name == nullptr) {
        return;
    }
    const LONG elapsed = static_cast<LONG>(ElapsedMs());
    // The comparison is strict, so with a threshold of 0 a span under 1 ms is not traced.
    if (elapsed > m_thresholdMs) {
        FormatDuration(static_cast<DWORD>(elapsed), m_reportText, sizeof(m_reportText));
        TracePrint(m_name, m_reportText);
    }
    HeapFree(GetProcessHeap(), 0, m_name);
    m_name = nullptr;
}

HRESULT CStopwatch::Restart() {
    // Taken before the counter calls, which may fail, so the fallback has a start of its own.
    m_startTick = GetTickCount();
    if (m_frequency == 0) {
        LARGE_INTEGER frequency;
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) {
            // Zero sends ElapsedMs to the tick count and makes the next Restart query the
            // frequency again.
            m_frequency = 0;
            return LastErrorResult();
        }
        m_frequency = frequency.QuadPart;
    }
    LARGE_INTEGER now;
    if (!QueryPerformanceCounter(&now)) {
        m_startCount = -1;
        return LastErrorResult();
    }
    m_startCount = now.QuadPart;
    return S_OK;
}

LONGLONG CStopwatch::ElapsedMs() {
    LARGE_INTEGER now;
    if (m_frequency == 0 || m_startCount == -1 || !QueryPerformanceCounter(&now)) {
        // Unsigned difference: a wrap of the tick count still gives the right span.
        return static_cast<DWORD>(GetTickCount() - m_startTick);
    }
    // Multiplying first keeps the milliseconds: 25,000 counts at 10,000,000 per second give 2,
    // while dividing first would give 0.
    const LONGLONG elapsed = (now.QuadPart - m_startCount) * 1000 / m_frequency;
    return elapsed > LONG_MAX ? LONG_MAX : elapsed;
}

void CStopwatch::FormatDuration(DWORD milliseconds, char* out, size_t outSize) {
    if (milliseconds < 1000) {
        snprintf(out, outSize, "%03lums", static_cast<unsigned long>(milliseconds));
    } else {
        snprintf(out, outSize, "%lu.%03lus", static_cast<unsigned long>(milliseconds / 1000),
                 static_cast<unsigned long>(milliseconds % 1000));
    }
}
