#pragma once
#include <windows.h>

#include <atomic>

#include "platform/UniqueHandle.h"

// A manual-reset event whose state is mirrored in a flag. A wait that must block
// waits on the event; a check that must not reads the flag, which under Wine saves
// a round trip to the server for every sample. The flag is sequentially consistent:
// the sink's end of stream sets its own flag and then checks this one while Run sets
// this one and then checks that, and neither may miss the other.
class CStateEvent {
public:
    CStateEvent() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    bool IsValid() const { return m_event.IsValid(); }
    HANDLE Get() const { return m_event.Get(); }
    bool IsSet() const { return m_set.load(); }
    void Set() {
        m_set.store(true);
        SetEvent(m_event.Get());
    }
    void Reset() {
        m_set.store(false);
        ResetEvent(m_event.Get());
    }

private:
    CUniqueEvent m_event;
    std::atomic<bool> m_set{false};
};
