#include "platform/WorkerThread.h"

#include <process.h>

CWorkerThread::CWorkerThread() : m_wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CWorkerThread::~CWorkerThread() {
    StopAndJoin();
    if (m_wake != nullptr) {
        CloseHandle(m_wake);
    }
}

bool CWorkerThread::Start(Procedure procedure, void* context) {
    StopAndJoin();
    m_stopRequest = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (m_stopRequest == nullptr) {
        return false;
    }
    m_procedure = procedure;
    m_context = context;
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadStart, this, 0, nullptr));
    if (m_thread == nullptr) {
        CloseHandle(m_stopRequest);
        m_stopRequest = nullptr;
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
    if (m_wake == nullptr) {
        return WaitForSingleObject(m_stopRequest, milliseconds) == WAIT_OBJECT_0;
    }
    const HANDLE handles[] = {m_stopRequest, m_wake};
    return WaitForMultipleObjects(2, handles, FALSE, milliseconds) == WAIT_OBJECT_0;
}

void CWorkerThread::Wake() const {
    if (m_wake != nullptr) {
        SetEvent(m_wake);
    }
}

void CWorkerThread::StopAndJoin() {
    if (m_thread == nullptr) {
        return;
    }
    SetEvent(m_stopRequest);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_stopRequest);
    m_thread = nullptr;
    m_stopRequest = nullptr;
}
