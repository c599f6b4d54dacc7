#pragma once
#include <windows.h>

#include <atomic>

#include "platform/UniqueHandle.h"

// A thread started through the C runtime with a stop request it can wait on, and a
// wake-up any thread may send it. The owner asks it to stop and joins it; the thread
// handles are released on join, the wake-up event with the object.
class CWorkerThread {
public:
    using Procedure = void (*)(void* context, CWorkerThread& thread);

    CWorkerThread();
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the procedure on a new thread; false when it cannot be started.
    bool Start(Procedure procedure, void* context);

    // Sleeps up to `milliseconds` (INFINITE allowed when it can be woken) or until
    // woken; true when a stop was requested. A poll (0 ms) only reads a flag: under
    // Wine a wait on an event is a round trip to the server, too slow for every frame.
    bool WaitForStopRequest(DWORD milliseconds) const;

    // Ends the thread's current wait early, or its next one; safe from any thread,
    // running or not.
    void Wake() const;
    bool CanBeWoken() const { return m_wake.IsValid(); }

    // Asks the thread to end and waits until it has. Must not be called from the
    // thread itself.
    void StopAndJoin();

    bool IsRunning() const { return m_thread.IsValid(); }

private:
    static unsigned __stdcall ThreadStart(void* self);

    CUniqueKernelHandle m_thread;
    CUniqueEvent m_stopRequest;
    // Set before m_stopRequest is signalled.
    std::atomic<bool> m_stopRequested{false};
    CUniqueEvent m_wake;
    Procedure m_procedure = nullptr;
    void* m_context = nullptr;
};
