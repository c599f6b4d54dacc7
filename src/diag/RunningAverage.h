#pragma once
#include <windows.h>

#include "platform/CritSec.h"

// The most recent values of a series of 64-bit numbers in a fixed ring, under its own lock.
// A timing utility of the trace facility's family, beside CStopwatch, for keeping a window
// of recent measurements such as the lateness of quality messages. The DLL does not use it
// at present; its tests keep it working for code that measures.
class CRunningAverage {
public:
    // A window below 2 holds one value. result (may be null) receives E_OUTOFMEMORY when
    // the ring cannot be allocated, unless it already holds a failure; the object then
    // ignores Add.
    CRunningAverage(LONG window, HRESULT* result);
    virtual ~CRunningAverage();

    void Add(LONGLONG value);
    // Empties the ring; the stored values stay where they are.
    void Reset();

    LONG GetWindow() const { return m_window; }
    LONG GetCount();
    // Index of the newest value, -1 while empty.
    LONG GetPosition();
    // The value at a ring index; 0 outside the ring.
    LONGLONG GetValue(LONG index);

private:
    // Serialises every access; a leaf lock, nothing is called while it is held.
    CCritSec m_lock{"RunningAverage.cpp: CRunningAverage.m_lock"};
    LONGLONG* m_values = nullptr;
    LONG m_position = -1;
    LONG m_count = 0;
    LONG m_window;
};
