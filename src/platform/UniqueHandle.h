#pragma once
#include <windows.h>

#include <utility>

// Owns one Win32 handle and closes it once, the way its kind is closed. Movable, not
// copyable. A kind's traits give its type, the value that means "none" (what its creating
// function answers on failure) and its close function.
template <class Traits> class CUniqueHandle {
public:
    using Type = typename Traits::Type;

    CUniqueHandle() = default;
    explicit CUniqueHandle(Type value) : m_value(value) {}
    ~CUniqueHandle() { Reset(); }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_value(other.Release()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    Type Get() const { return m_value; }
    bool IsValid() const { return m_value != Traits::Invalid(); }
    explicit operator bool() const { return IsValid(); }

    // Closes the current handle and takes `value`.
    void Reset(Type value = Traits::Invalid()) {
        if (IsValid()) {
            Traits::Close(m_value);
        }
        m_value = value;
    }
    // Gives up ownership without closing.
    Type Release() { return std::exchange(m_value, Traits::Invalid()); }
    // For an out parameter: closes the current handle first.
    Type* Receive() {
        Reset();
        return &m_value;
    }

private:
    Type m_value = Traits::Invalid();
};

struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static void Close(Type key) { RegCloseKey(key); }
};

// Threads, events, mutexes and file mappings: null when absent.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type handle) { CloseHandle(handle); }
};

// CreateFile answers INVALID_HANDLE_VALUE, not null, when it fails.
struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type file) { CloseHandle(file); }
};

struct MappedViewTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static void Close(Type view) { UnmapViewOfFile(view); }
};

// A VirtualAlloc reservation, released whole.
struct VirtualMemoryTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static void Close(Type memory) { VirtualFree(memory, 0, MEM_RELEASE); }
};

// Deleting waits for running callbacks, so none outlives the queue's owner.
struct TimerQueueTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type queue) { DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE); }
};

// Deleting does not wait: for a queue deleted where one of its callbacks may be running on
// the deleting thread, or whose owner waits for its callbacks in its own way.
struct TimerQueueNoWaitTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type queue) { DeleteTimerQueueEx(queue, nullptr); }
};

using CUniqueHkey = CUniqueHandle<RegistryKeyTraits>;
using CUniqueKernelHandle = CUniqueHandle<KernelHandleTraits>;
using CUniqueEvent = CUniqueKernelHandle;
using CUniqueFileMapping = CUniqueKernelHandle;
using CUniqueFile = CUniqueHandle<FileHandleTraits>;
using CUniqueMappedView = CUniqueHandle<MappedViewTraits>;
using CUniqueTimerQueue = CUniqueHandle<TimerQueueTraits>;
using CUniqueTimerQueueNoWait = CUniqueHandle<TimerQueueNoWaitTraits>;
using CUniqueVirtualMemory = CUniqueHandle<VirtualMemoryTraits>;
