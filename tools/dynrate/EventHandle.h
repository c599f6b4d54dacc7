/*
 * Owns one unnamed Win32 event, created unsignalled and closed with the object. Copying is deleted
 * because two owners would close the same handle. Creation can fail, so IsValid comes before any
 * other use.
 */
#pragma once
#include <windows.h>

// A Win32 event owned by its object.
class CEventHandle {
public:
    explicit CEventHandle(bool manualReset)
        : m_event(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr)) {}
    ~CEventHandle() {
        if (m_event != nullptr) {
            CloseHandle(m_event);
        }
    }
    CEventHandle(const CEventHandle&) = delete;
    CEventHandle& operator=(const CEventHandle&) = delete;

    bool IsValid() const { return m_event != nullptr; }
    HANDLE Get() const { return m_event; }
    void Set() { SetEvent(m_event); }
    void Reset() { ResetEvent(m_event); }

private:
    HANDLE m_event;
};
