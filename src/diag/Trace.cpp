#include "diag/Trace.h"

#include <cstdarg>
#include <cstdio>

volatile DWORD TraceFlags = 16;

void TracePrint(const char* format, ...) {
    if (!IsTraceEnabled() || format == nullptr) {
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OutputDebugStringA(text);
}

const char* FormatTraceMilliseconds(LONGLONG milliseconds) {
    if (!IsTraceEnabled()) {
        return "";
    }
    static char slots[16][50];
    static volatile LONG nextSlot = -1;
    char* slot = slots[static_cast<ULONG>(InterlockedIncrement(&nextSlot)) % 16];
    if (milliseconds >= 1000 || milliseconds <= -1000) {
        const LONGLONG remainder = milliseconds % 1000;
        snprintf(slot, 30, "%lld.%03ds", milliseconds / 1000,
                 static_cast<int>(remainder < 0 ? -remainder : remainder));
    } else {
        snprintf(slot, 30, "%dms", static_cast<int>(milliseconds));
    }
    return slot;
}
