#include "diag/TraceWriter.h"

#include <cwchar>
#include <new>

#include "diag/Trace.h"
#include "platform/BaseBuffer.h"
#include "platform/UniqueHandle.h"

namespace {

constexpr DWORD kFlushPeriodMs = 500;
constexpr LONGLONG kTimerFlushPauseMs = 50;
constexpr DWORD kOpenRetryMs = 1000;
constexpr DWORD kReleaseLockWaitMs = 1000;
constexpr DWORD kReleaseLockPollMs = 100;
constexpr DWORD kCallbackWaitMs = 1000;
constexpr DWORD kCallbackPollMs = 10;
constexpr BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// Identifies this module among those that share a writer.
const void* ModuleToken() {
    return const_cast<const DWORD*>(&TraceFlags);
}

class WriterLockHolder {
public:
    explicit WriterLockHolder(TraceWriterLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~WriterLockHolder() { m_lock.Unlock(); }
    WriterLockHolder(const WriterLockHolder&) = delete;
    WriterLockHolder& operator=(const WriterLockHolder&) = delete;

private:
    TraceWriterLock& m_lock;
};

// Copies text to the buffer with CR LF line endings: CR LF stays, a lone CR or LF becomes
// CR LF. Stops at the first failed append.
void AppendWithCrLf(CHeapBuffer& buffer, const char* text) {
    char chunk[512];
    LONG used = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (used > static_cast<LONG>(sizeof(chunk)) - 2) {
            if (FAILED(buffer.Append(chunk, used))) {
                return;
            }
            used = 0;
        }
        if (*p == '\r' || *p == '\n') {
            if (p[0] == '\r' && p[1] == '\n') {
                ++p;
            }
            chunk[used++] = '\r';
            chunk[used++] = '\n';
        } else {
            chunk[used++] = *p;
        }
    }
    if (used > 0) {
        buffer.Append(chunk, used);
    }
}

VOID CALLBACK FlushTimerCallback(PVOID context, BOOLEAN /*timerFired*/) {
    TraceWriter* writer = static_cast<TraceWriter*>(context);
    if (InterlockedIncrement(&writer->callbackGuard) == 1) {
        FlushTraceWriter(writer, true);
    }
    InterlockedDecrement(&writer->callbackGuard);
}

// Called under the writer's lock.
void StartFlushTimer(TraceWriter* writer) {
    if (writer->timerQueue != nullptr) {
        return;
    }
    CUniqueTimerQueueNoWait queue(CreateTimerQueue());
    if (!queue) {
        return;
    }
    if (InterlockedCompareExchangePointer(&writer->timerQueue, queue.Get(), nullptr) != nullptr) {
        return; // another thread published its queue first
    }
    HANDLE timer = nullptr;
    if (CreateTimerQueueTimer(&timer, queue.Get(), FlushTimerCallback, writer, kFlushPeriodMs,
                              kFlushPeriodMs, 0)) {
        writer->timer = timer;
        writer->timerOwner = ModuleToken();
        queue.Release(); // the writer owns it now; StopFlushTimer deletes it
    } else {
        writer->timerQueue = nullptr;
    }
}

// Stops the timer when this module started it; waits for a running callback.
void StopFlushTimer(TraceWriter* writer) {
    if (writer->timerOwner != ModuleToken() || writer->timerQueue == nullptr) {
        return;
    }
    const bool callbackRunning = InterlockedIncrement(&writer->callbackGuard) > 1;
    DeleteTimerQueueTimer(writer->timerQueue, writer->timer, INVALID_HANDLE_VALUE);
    writer->timer = nullptr;
    writer->timerOwner = nullptr;
    DeleteTimerQueueEx(writer->timerQueue, nullptr);
    writer->timerQueue = nullptr;
    if (callbackRunning) {
        const DWORD start = GetTickCount();
        while (writer->callbackGuard > 1 && GetTickCount() - start < kCallbackWaitMs) {
            Sleep(kCallbackPollMs);
        }
    }
    InterlockedDecrement(&writer->callbackGuard);
}

// Writes the pending text and empties it; called with the writer's lock held.
void WritePending(TraceWriter* writer) {
    CHeapBuffer* pending = writer->pending;
    if (pending != nullptr && pending->GetLength() > 0) {
        WriteTraceFile(writer, pending->GetData(), pending->GetLength());
        pending->Reset();
        writer->flushStopwatch.Restart();
    }
}

void CopyPath(TraceWriter* writer, WCHAR (&path)[MAX_PATH]) {
    WriterLockHolder hold(writer->lock);
    wcscpy(path, writer->path);
}

// The folder path followed by its own last component: c:\a.txt gives c:\a.txt\a.txt.
bool NestedFilePath(const WCHAR* path, WCHAR (&nested)[MAX_PATH]) {
    const WCHAR* name = wcsrchr(path, L'\\');
    name = name != nullptr ? name + 1 : path;
    const WCHAR* extension = wcsrchr(name, L'.');
    if (extension == nullptr || extension == name || extension[1] == L'\0') {
        return false;
    }
    return _snwprintf(nested, MAX_PATH, L"%ls\\%ls", path, name) > 0 &&
           wcslen(nested) < MAX_PATH - 1;
}

// Moves the writer's file into a folder of the same name when the tried path refuses
// files (drive roots that only take folders). True when the open should be tried again.
bool RedirectIntoFolder(TraceWriter* writer, const WCHAR* triedPath) {
    WriterLockHolder hold(writer->lock);
    if (wcscmp(writer->path, triedPath) != 0) {
        return true; // another thread moved it already
    }
    if (!writer->redirectAllowed) {
        return false;
    }
    WCHAR nested[MAX_PATH];
    const DWORD attributes = GetFileAttributesW(triedPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(triedPath, nullptr) || !NestedFilePath(triedPath, nested)) {
            return false;
        }
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !NestedFilePath(triedPath, nested)) {
        return false;
    }
    wcscpy(writer->path, nested);
    writer->redirectAllowed = 0;
    return true;
}

HANDLE OpenTraceFile(const WCHAR* path) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

void TraceWriterLock::Initialize() {
    InitializeCriticalSection(&section);
    ownerThread = 0;
    recursion = 0;
    reserved[0] = 0;
    reserved[1] = 0;
}

void TraceWriterLock::Delete() {
    DeleteCriticalSection(&section);
}

void TraceWriterLock::Lock() {
    EnterCriticalSection(&section);
    ownerThread = GetCurrentThreadId();
    ++recursion;
}

bool TraceWriterLock::TryLock() {
    if (!TryEnterCriticalSection(&section)) {
        return false;
    }
    ownerThread = GetCurrentThreadId();
    ++recursion;
    return true;
}

void TraceWriterLock::Unlock() {
    if (--recursion == 0) {
        ownerThread = 0;
    }
    LeaveCriticalSection(&section);
}

TraceWriter::TraceWriter(const WCHAR* filePath)
    : pending(nullptr), flushStopwatch(nullptr, 0, nullptr), references(0), timerQueue(nullptr),
      timer(nullptr), timerOwner(nullptr), callbackGuard(0), redirectAllowed(1) {
    lock.Initialize();
    lstrcpynW(path, filePath, MAX_PATH);
}

TraceWriter::~TraceWriter() {
    delete pending;
    lock.Delete();
}

TraceWriter* CreateTraceWriter(const WCHAR* filePath) {
    void* storage = HeapAlloc(GetProcessHeap(), 0, sizeof(TraceWriter));
    return storage != nullptr ? new (storage) TraceWriter(filePath) : nullptr;
}

void AppendTraceText(TraceWriter* writer, const char* text) {
    if (writer == nullptr || text == nullptr) {
        return;
    }
    WriterLockHolder hold(writer->lock);
    if (writer->pending == nullptr) {
        writer->pending = new (std::nothrow) CHeapBuffer;
        if (writer->pending == nullptr) {
            return; // the line is dropped; tracing goes on
        }
    }
    AppendWithCrLf(*writer->pending, text);
    StartFlushTimer(writer);
}

void FlushTraceWriter(TraceWriter* writer, bool fromTimer) {
    CHeapBuffer taken;
    {
        WriterLockHolder hold(writer->lock);
        CHeapBuffer* pending = writer->pending;
        if (pending != nullptr && pending->GetLength() > 0 &&
            (!fromTimer || writer->flushStopwatch.ElapsedMs() > kTimerFlushPauseMs)) {
            // A buffer made by another module has other storage functions and cannot be
            // swapped; its text is copied instead.
            if (FAILED(taken.Swap(pending)) &&
                SUCCEEDED(taken.Append(pending->GetData(), pending->GetLength()))) {
                pending->Reset();
            }
        }
    }
    // The disk is written outside the lock, so tracing threads never wait for it.
    if (taken.GetLength() > 0) {
        WriteTraceFile(writer, taken.GetData(), taken.GetLength());
        taken.Reset();
        writer->flushStopwatch.Restart();
    }
}

void WriteTraceFile(TraceWriter* writer, const BYTE* bytes, LONG count) {
    if (writer == nullptr || bytes == nullptr || count <= 0) {
        return;
    }
    const DWORD start = GetTickCount();
    WCHAR path[MAX_PATH];
    CopyPath(writer, path);
    CUniqueFile file(OpenTraceFile(path));
    while (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && RedirectIntoFolder(writer, path)) {
            CopyPath(writer, path);
        } else if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
                   GetTickCount() - start >= kOpenRetryMs) {
            return; // the bytes are lost
        } else {
            Sleep(1);
        }
        file.Reset(OpenTraceFile(path));
    }
    LARGE_INTEGER size = {};
    DWORD written = 0;
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart == 0) {
        WriteFile(file.Get(), kUtf8Mark, sizeof(kUtf8Mark), &written, nullptr);
    }
    const LARGE_INTEGER zero = {};
    if (SetFilePointerEx(file.Get(), zero, nullptr, FILE_END)) {
        WriteFile(file.Get(), bytes, static_cast<DWORD>(count), &written, nullptr);
    }
}

LONG ReleaseTraceWriter(TraceWriter* writer) {
    if (writer == nullptr) {
        return 0;
    }
    const LONG remaining = InterlockedDecrement(&writer->references);
    const DWORD start = GetTickCount();
    bool locked = writer->lock.TryLock();
    while (!locked && GetTickCount() - start < kReleaseLockWaitMs) {
        Sleep(kReleaseLockPollMs);
        locked = writer->lock.TryLock();
    }
    if (locked) {
        // The buffer may belong to this module's code; it must not outlive the module.
        WritePending(writer);
        delete writer->pending;
        writer->pending = nullptr;
        writer->lock.Unlock();
    }
    StopFlushTimer(writer);
    // A lock still held after a second belongs to a thread that is using the writer; the
    // writer is then left allocated rather than freed under that thread.
    if (remaining == 0 && locked) {
        writer->~TraceWriter();
        HeapFree(GetProcessHeap(), 0, writer);
    }
    return remaining;
}
