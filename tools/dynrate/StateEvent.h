#pragma once
#include <windows.h>

#include <atomic>

#include "platform/UniqueHandle.h"

// A manual-reset event whose state is mirrored in a flag. A wait that must block
// waits on the event; a check that must not reads the flag, which under Wine saves
// a round trip to the server for every sample.
class CStateEvent {
public:
    CStateEvent() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    bool IsValid() const { return m_event.IsValid(); }
    HANDLE Get() const { return m_event.Get(); }
    bool IsSet() const { return m_set.load(std::memory_order_acquire); }
    void Set() {
        m_set.store(true, std::memory_order_release);
        SetEvent(m_event.Get());
    }
    void Reset() {
        m_set.store(false, std::memory_order_release);
        ResetEvent(m_event.Get());
    }

private:
    CUniqueEvent m_event;
    std::atomic<bool> m_set{false};
};
