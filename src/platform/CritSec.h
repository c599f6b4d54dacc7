#pragma once
#include <windows.h>

#include <cstddef>
#include <cstring>

// A Win32 critical section owned by its object. A named section carries its name in the
// platform's debug-info slot, so the platform's deadlock reports ("section ... wait timed
// out") say which lock it is; name it "File.cpp: CClass.m_member".
class CCritSec {
public:
    explicit CCritSec(const char* name) {
        InitializeCriticalSection(&m_section);
        m_named = StoreDebugName(name);
    }
    // The name is cleared first: the platform frees the debug information of a section
    // only while the slot is empty.
    ~CCritSec() {
        if (m_named) {
            StoreDebugName(nullptr);
        }
        DeleteCriticalSection(&m_section);
    }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }
    // Takes the lock only when it is free now.
    bool TryLock() { return TryEnterCriticalSection(&m_section) != FALSE; }

private:
    // The platform's first spare pointer follows the contention count; these headers call
    // that place Flags and give it the room of a pointer.
    static constexpr size_t kNameSlotOffset = offsetof(RTL_CRITICAL_SECTION_DEBUG, Flags);
    static_assert(kNameSlotOffset + sizeof(DWORD_PTR) <= sizeof(RTL_CRITICAL_SECTION_DEBUG),
                  "the debug information has no room for a name");

    // Writes `name` into the debug information; false when the section has none, or where
    // the slot is not a name slot: Windows keeps its own flags there.
    bool StoreDebugName(const char* name) {
        RTL_CRITICAL_SECTION_DEBUG* info = m_section.DebugInfo;
        if (info == nullptr || info == NoDebugInfo() || !PlatformNamesSections()) {
            return false;
        }
        const DWORD_PTR value = reinterpret_cast<DWORD_PTR>(name);
        std::memcpy(reinterpret_cast<BYTE*>(info) + kNameSlotOffset, &value, sizeof(value));
        return true;
    }
    // Only Wine's loader reads a name from the slot; its ntdll tells itself by an export.
    static bool PlatformNamesSections() {
        static const bool names =
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
        return names;
    }
    // What the platform stores for a section made without debug information.
    static RTL_CRITICAL_SECTION_DEBUG* NoDebugInfo() {
        return reinterpret_cast<RTL_CRITICAL_SECTION_DEBUG*>(static_cast<ULONG_PTR>(-1));
    }

    CRITICAL_SECTION m_section;
    bool m_named = false;
};

// Holds a CCritSec for the lifetime of the scope.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
    ~CAutoLock() { m_lock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_lock;
};
