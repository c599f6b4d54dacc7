/*
 * Keeps a byte block whose storage functions are fixed at construction, so the same growth code
 * serves the C runtime heap and the process heap. Append, ReserveMore and Format all grow through
 * Reserve, which leaves the length to them. The first m_length of m_capacity bytes are in use, and
 * the block goes back through the free function paired with its allocator.
 */
#include "platform/BaseBuffer.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ResultMacros.h"

CBaseBuffer::~CBaseBuffer() {
    CBaseBuffer::Free();
}

void CBaseBuffer::Free() {
    if (m_data != nullptr) {
        m_freeFn(m_data);
    }
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

bool CBaseBuffer::Reserve(LONG n) {
    // A smaller request never shrinks the block. A request for zero also ends here, so the
    // reallocation function is not called with size zero.
    if (m_capacity >= n) {
        return true;
    }
    void* storage = m_reallocFn(m_data, static_cast<size_t>(n));
    // A failed reallocation leaves the old block allocated, so m_data must not be overwritten
    // before this check.
    if (storage == nullptr) {
        return false;
    }
    m_data = static_cast<BYTE*>(storage);
    m_capacity = n;
    return true;
}

HRESULT CBaseBuffer::Append(const void* bytes, LONG n) {
    if (n < 0) {
        return E_INVALIDARG;
    }
    if (n == 0) {
        return S_OK;
    }
    RETURN_HR_IF_NULL(E_POINTER, bytes);
    // Subtracting keeps the test itself from overflowing: with LONG_MAX - 10 bytes held, 11 more
    // are refused and 10 pass.
    if (n > LONG_MAX - m_length) {
        return E_OUTOFMEMORY;
    }
    if (m_capacity < m_length + n && !Reserve(m_length + n)) {
        return E_OUTOFMEMORY;
    }
    memcpy(m_data + m_length, bytes, static_cast<size_t>(n));
    m_length += n;
    return S_OK;
}

// Room is counted from the length, not the capacity: with 10 bytes used of 16, asking for 4
// allocates nothing.
HRESULT CBaseBuffer::ReserveMore(LONG n) {
    if (n < 0) {
        return E_INVALIDARG;
    }
    if (n > LONG_MAX - m_length) {
        return E_OUTOFMEMORY;
    }
    return Reserve(m_length + n) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseBuffer::Swap(CBaseBuffer* other) {
    RETURN_HR_IF_NULL(E_POINTER, other);
    // Storage must go back to the allocator it came from.
    if (other->m_freeFn != m_freeFn || other->m_reallocFn != m_reallocFn) {
        return E_INVALIDARG;
    }
    BYTE* data = m_data;
    const LONG length = m_length;
    const LONG capacity = m_capacity;
    m_data = other->m_data;
    m_length = other->m_length;
    m_capacity = other->m_capacity;
    other->m_data = data;
    other->m_length = length;
    other->m_capacity = capacity;
    return S_OK;
}

HRESULT CBaseBuffer::Format(const char* format, ...) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    va_list args;
    va_start(args, format);
    va_list measureArgs;
    va_copy(measureArgs, args);
    // This pass only measures. It uses up its argument list, hence the copy; args stays fresh for
    // the writing pass.
    const int measured = vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    HRESULT hr = S_OK;
    if (measured < 0) {
        m_length = 0;
        hr = E_FAIL;
    } else if (measured >= LONG_MAX || !Reserve(measured + 1)) {
        hr = E_OUTOFMEMORY;
    } else {
        const int written = vsnprintf(reinterpret_cast<char*>(m_data),
                                      static_cast<size_t>(m_capacity), format, args);
        if (written < 0) {
            m_length = 0;
            hr = E_FAIL;
        } else {
            // For "abc", 3 characters are measured, at least 4 bytes are reserved and the length
            // becomes 4. The clamp keeps the length within the capacity.
            m_length = (written < m_capacity ? written : m_capacity - 1) + 1;
        }
    }
    va_end(args);
    return hr;
}

namespace {

void CrtFree(void* storage) {
    free(storage);
}

void* CrtRealloc(void* storage, size_t bytes) {
    return realloc(storage, bytes);
}

void ProcessHeapFree(void* storage) {
    HeapFree(GetProcessHeap(), 0, storage);
}

void* ProcessHeapRealloc(void* storage, size_t bytes) {
    // HeapReAlloc needs an existing block, whereas realloc also accepts null, so the first
    // allocation is made here.
    if (storage == nullptr) {
        return HeapAlloc(GetProcessHeap(), 0, bytes);
    }
    return HeapReAlloc(GetProcessHeap(), 0, storage, bytes);
}

} // namespace

CBuffer::CBuffer() : CBaseBuffer(CrtFree, CrtRealloc) {}

CHeapBuffer::CHeapBuffer() : CBaseBuffer(ProcessHeapFree, ProcessHeapRealloc) {}

void* CHeapBuffer::operator new(size_t bytes) {
    void* object = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (object == nullptr) {
        throw std::bad_alloc();
    }
    return object;
}

void* CHeapBuffer::operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void CHeapBuffer::operator delete(void* object) noexcept {
    if (object != nullptr) {
        HeapFree(GetProcessHeap(), 0, object);
    }
}

// The language calls this form when a constructor throws after the nothrow new.
void CHeapBuffer::operator delete(void* object, const std::nothrow_t&) noexcept {
    CHeapBuffer::operator delete(object);
}
