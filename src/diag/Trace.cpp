/*
 * Turns trace calls into lines and sends them where the flags ask. TracePrint formats into a stack
 * buffer and hands the text to TraceOutput, which adds the prefix and passes the line to the
 * debugger, to the shared file writer, or to both. FormatTraceMilliseconds stands apart: it makes
 * text in static storage that can serve as an argument of such calls.
 */
#include "diag/Trace.h"

#include <cstdarg>
#include <cstdio>

#include "diag/TraceChannel.h"
#include "diag/TracePrefix.h"
#include "diag/TraceWriter.h"

volatile DWORD TraceFlags = 16;

namespace {

constexpr size_t kTraceLineSize = 2048;
constexpr int kMillisecondSlots = 16;
constexpr size_t kMillisecondSlotSize = 50;
constexpr size_t kMillisecondTextLimit = 30;

// Kept out of TracePrint so that a disabled call does not set up the line buffers.
__attribute__((noinline)) void TraceFormatted(const char* format, va_list args) {
    char text[kTraceLineSize];
    // A negative result is a formatting error and drops the line; longer text is cut to 2047
    // characters.
    if (vsnprintf(text, sizeof(text), format, args) >= 0) {
        TraceOutput(text);
    }
}

} // namespace

void TracePrint(const char* format, ...) {
    if (!IsTraceEnabled() || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceFormatted(format, args);
    va_end(args);
}

void TraceOutput(const char* text) {
    // One read keeps the tests below consistent if the flags change during the call.
    const DWORD flags = TraceFlags;
    if ((flags & TRACE_ENABLED) == 0 || text == nullptr) {
        return;
    }
    char buffer[kTraceLineSize];
    const char* line = FormatTracePrefix(buffer, sizeof(buffer), text);
    if (flags & TRACE_TO_DEBUGGER) {
        OutputDebugStringA(line);
    }
    if (flags & TRACE_TO_FILE) {
        TraceWriter* writer =
            AcquireTraceWriter(GetModuleTraceChannel(), kTraceFilePath, kTraceBlockNumber);
        if (writer != nullptr) {
            AppendTraceText(writer, line);
        }
    } else if (flags & TRACE_TO_DEBUGGER) {
        // Lets a debugger that collects the output keep up.
        Sleep(0);
    }
}

const char* FormatTraceMilliseconds(LONGLONG milliseconds) {
    if (!IsTraceEnabled()) {
        return "";
    }
    static char slots[kMillisecondSlots][kMillisecondSlotSize];
    static volatile LONG nextSlot = -1;
    // The unsigned cast keeps the index in range once the counter turns negative. The seventeenth
    // call reuses the first slot, so a result must be used before 16 more calls are made.
    char* slot = slots[static_cast<ULONG>(InterlockedIncrement(&nextSlot)) % kMillisecondSlots];
    if (milliseconds >= 1000 || milliseconds <= -1000) {
        // The remainder's sign is dropped; the smallest 64-bit value is negated safely.
        const LONGLONG remainder = milliseconds % 1000;
        // The quotient carries the sign: -1500 becomes "-1.500s".
        snprintf(slot, kMillisecondTextLimit, "%lld.%03ds", milliseconds / 1000,
                 static_cast<int>(remainder < 0 ? -remainder : remainder));
    } else {
        snprintf(slot, kMillisecondTextLimit, "%dms", static_cast<int>(milliseconds));
    }
    return slot;
}
