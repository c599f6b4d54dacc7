#pragma once
#include <windows.h>

// A thread started through the C runtime with a stop request it can wait on.
// The owner asks it to stop and joins it; the handles are released on join.
class CWorkerThread {
public:
    using Procedure = void (*)(void* context, CWorkerThread& thread);

    CWorkerThread() = default;
    ~CWorkerThread() { StopAndJoin(); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the procedure on a new thread; false when it cannot be started.
    bool Start(Procedure procedure, void* context);

    // Sleeps up to `milliseconds`; true when a stop was requested meanwhile.
    bool WaitForStopRequest(DWORD milliseconds) const;

    // Asks the thread to end and waits until it has. Must not be called from the
    // thread itself.
    void StopAndJoin();

    bool IsRunning() const { return m_thread != nullptr; }

private:
    static unsigned __stdcall ThreadStart(void* self);

    HANDLE m_thread = nullptr;
    HANDLE m_stopRequest = nullptr;
    Procedure m_procedure = nullptr;
    void* m_context = nullptr;
};
