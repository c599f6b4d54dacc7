#pragma once
#include <windows.h>

// Bits of the module's trace flags word.
enum TraceFlagBits : DWORD {
    TRACE_TO_FILE = 1,
    TRACE_TIMESTAMP = 2,
    TRACE_THREAD_ID = 4,
    TRACE_ENABLED = 8, // master switch
    TRACE_HANDLE_COUNT = 32,
    TRACE_TO_DEBUGGER = 64,
};

// The module's trace flags; starts at 16 with the master switch clear.
extern volatile DWORD TraceFlags;

inline bool IsTraceEnabled() {
    return (TraceFlags & TRACE_ENABLED) != 0;
}

// printf-style trace line; returns at once while tracing is off. A line that starts with a
// line feed gets the prefix the flags ask for (time stamp, handle count, thread id).
void TracePrint(const char* format, ...);

// Emits an already formatted line to the debugger and/or the trace file.
void TraceOutput(const char* text);

// Milliseconds as trace text ("12ms", "1.234s"); "" while tracing is off. The text lives in
// one of 16 rotating slots.
const char* FormatTraceMilliseconds(LONGLONG milliseconds);
