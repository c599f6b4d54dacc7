#pragma once
#include <windows.h>

// A slim reader/writer lock held exclusively for a scope. Waits on it and on a
// condition variable stay in user space, with no kernel object.
class CExclusiveSrwLock {
public:
    explicit CExclusiveSrwLock(SRWLOCK* lock) : m_lock(lock) { AcquireSRWLockExclusive(m_lock); }
    ~CExclusiveSrwLock() { ReleaseSRWLockExclusive(m_lock); }
    CExclusiveSrwLock(const CExclusiveSrwLock&) = delete;
    CExclusiveSrwLock& operator=(const CExclusiveSrwLock&) = delete;

    // Releases the lock until `condition` is woken, then takes it again.
    void Wait(CONDITION_VARIABLE* condition) {
        SleepConditionVariableSRW(condition, m_lock, INFINITE, 0);
    }

private:
    SRWLOCK* m_lock;
};
