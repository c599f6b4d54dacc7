#pragma once
#include <windows.h>
#include <new>

// A growable block of bytes. The concrete class chooses the storage functions; the
// capacity grows to exactly what is asked, never more.
class CBaseBuffer {
public:
    using FreeFunction = void (*)(void* storage);
    using ReallocFunction = void* (*)(void* storage, size_t bytes);

    CBaseBuffer(FreeFunction freeFn, ReallocFunction reallocFn)
        : m_freeFn(freeFn), m_reallocFn(reallocFn) {}
    virtual ~CBaseBuffer();
    CBaseBuffer(const CBaseBuffer&) = delete;
    CBaseBuffer& operator=(const CBaseBuffer&) = delete;

    // Releases the storage; the buffer is empty with no capacity afterwards.
    virtual void Free();
    // Makes the capacity at least n; false (nothing changed) when allocation fails.
    virtual bool Reserve(LONG n);

    HRESULT Append(const void* bytes, LONG n);
    HRESULT ReserveMore(LONG n);
    void Reset() { m_length = 0; }
    // Exchanges the storage with another buffer of the same storage functions.
    HRESULT Swap(CBaseBuffer* other);
    // Replaces the contents with printf-style text; the length counts the terminating zero.
    HRESULT Format(const char* format, ...);

    BYTE* GetData() const { return m_data; }
    LONG GetLength() const { return m_length; }
    LONG GetCapacity() const { return m_capacity; }

protected:
    BYTE* m_data = nullptr;
    LONG m_length = 0;
    LONG m_capacity = 0;

private:
    FreeFunction m_freeFn;
    ReallocFunction m_reallocFn;
};

// Storage from the C runtime allocator.
class CBuffer : public CBaseBuffer {
public:
    CBuffer();
};

// Storage from the process heap; the object itself lives there too when created with new.
class CHeapBuffer : public CBaseBuffer {
public:
    CHeapBuffer();

    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* object) noexcept;
    static void operator delete(void* object, const std::nothrow_t&) noexcept;
};
