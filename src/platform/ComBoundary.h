#pragma once
#include <windows.h>

#include <new>

#include "platform/HResultException.h"

// Runs the body of a COM method or of a public operation that allocates or converts text: a
// failure thrown inside, a CHResultException or an allocation failure, becomes the HRESULT
// it returns instead of an exception that would cross into the caller.
template <class TBody> HRESULT CallAtComBoundary(TBody&& body) noexcept {
    try {
        return body();
    } catch (const CHResultException& failure) {
        return failure.GetResult();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
