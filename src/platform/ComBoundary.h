#pragma once
#include <windows.h>

#include <utility>

#include "platform/HRFailedException.h"

// Runs the body of a COM method that allocates or converts text: a failure thrown inside
// becomes its HRESULT instead of an exception that would cross into the caller. The same
// boundary as GuardedCall, named for its place.
template <class TBody> HRESULT CallAtComBoundary(TBody&& body) noexcept {
    return GuardedCall(std::forward<TBody>(body));
}
