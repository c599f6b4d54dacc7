#pragma once
#include <windows.h>

#include "diag/Stopwatch.h"

class CHeapBuffer;

// The writer's recursive lock: a critical section with its owner and depth. Its try-lock
// fails at once while another thread owns it.
struct TraceWriterLock {
    CRITICAL_SECTION section;
    DWORD ownerThread;
    LONG recursion;
    DWORD reserved[2];

    void Initialize();
    void Delete();
    void Lock();
    bool TryLock();
    void Unlock();
};

// The trace file's writer, shared by every module of the process that traces to the same
// file. It lives on the process heap and is reached through the shared block of
// TraceChannel.h, so its layout must be the same in every module; nothing in it may point
// into one module's code or data except the timer, which only its owner module stops.
struct TraceWriter {
    explicit TraceWriter(const WCHAR* filePath);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    TraceWriterLock lock;      // guards pending and the path
    CHeapBuffer* pending;      // text not yet written to the file
    CStopwatch flushStopwatch; // time since the last file write
    volatile LONG references;  // modules holding the writer
    HANDLE volatile timerQueue;
    HANDLE timer;                  // periodic flush
    const void* timerOwner;        // token of the module that created the timer
    volatile LONG callbackGuard;   // keeps the timer callback and the timer teardown apart
    volatile LONG redirectAllowed; // the file may still move into a folder of its name
    WCHAR path[MAX_PATH];          // the file written; changed only by that move
};

// A new writer on the process heap with no references, or null.
TraceWriter* CreateTraceWriter(const WCHAR* filePath);

// Collects text for the file, every line ending made CR LF, and starts the flush timer.
void AppendTraceText(TraceWriter* writer, const char* text);
// Writes the collected text; from the timer only when 50 ms have passed since the last write.
void FlushTraceWriter(TraceWriter* writer, bool fromTimer);
// Appends bytes to the file, retrying sharing and lock violations for a second and moving
// the file into a folder of its own name when the path refuses it. Failures lose the bytes.
void WriteTraceFile(TraceWriter* writer, const BYTE* bytes, LONG count);
// Drops this module's reference: writes what is pending, stops the timer this module
// started, and frees the writer with the last reference. Returns the references left.
LONG ReleaseTraceWriter(TraceWriter* writer);
