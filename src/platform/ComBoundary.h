#pragma once
#include <windows.h>

#include <new>

// Runs the body of a COM method that allocates: an allocation failure inside becomes
// E_OUTOFMEMORY instead of an exception that would cross into the caller.
template <class TBody> HRESULT CallAtComBoundary(TBody&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
