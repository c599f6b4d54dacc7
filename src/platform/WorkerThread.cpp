/*
 * Runs one procedure at a time on its own thread and ends it by request, not by force. Start first
 * joins a previous thread; StopAndJoin sets a flag and an event, then waits without limit until
 * the procedure returns, so the procedure has to check WaitForStopRequest regularly.
 */
#include "platform/WorkerThread.h"

#include <process.h>

// Auto-reset, so a signal ends one wait; if nobody is waiting, it stays for the next one.
CWorkerThread::CWorkerThread() : m_wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

// The thread is joined before the members close the wake-up event.
CWorkerThread::~CWorkerThread() {
    StopAndJoin();
}

bool CWorkerThread::Start(Procedure procedure, void* context) {
    StopAndJoin();
    m_stopRequest.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_stopRequest) {
        return false;
    }
    m_stopRequested = false;
    // Stored before the thread is created, since ThreadStart reads both at once.
    m_procedure = procedure;
    m_context = context;
    m_thread.Reset(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadStart, this, 0, nullptr)));
    if (!m_thread) {
        m_stopRequest.Reset();
        return false;
    }
    return true;
}

unsigned __stdcall CWorkerThread::ThreadStart(void* self) {
    CWorkerThread* thread = static_cast<CWorkerThread*>(self);
    thread->m_procedure(thread->m_context, *thread);
    return 0;
}

bool CWorkerThread::WaitForStopRequest(DWORD milliseconds) const {
    if (m_stopRequested.load(std::memory_order_acquire)) {
        return true;
    }
    if (milliseconds == 0) {
        return false;
    }
    if (!m_wake) {
        return WaitForSingleObject(m_stopRequest.Get(), milliseconds) == WAIT_OBJECT_0;
    }
    // The stop event comes first because the lowest signalled index is reported: with both set,
    // the result is a stop, not a wake-up.
    const HANDLE handles[] = {m_stopRequest.Get(), m_wake.Get()};
    return WaitForMultipleObjects(2, handles, FALSE, milliseconds) == WAIT_OBJECT_0;
}

void CWorkerThread::Wake() const {
    if (m_wake) {
        SetEvent(m_wake.Get());
    }
}

void CWorkerThread::StopAndJoin() {
    if (!m_thread) {
        return;
    }
    m_stopRequested.store(true, std::memory_order_release);
    SetEvent(m_stopRequest.Get());
    WaitForSingleObject(m_thread.Get(), INFINITE);
    m_thread.Reset();
    m_stopRequest.Reset();
}
