#pragma once
#include <windows.h>

// Early returns for HRESULT code. Each is one statement that either returns or does
// nothing: no hidden braces, no goto.

// Returns the HRESULT of `expr` from the calling function when it failed.
#define RETURN_IF_FAILED(expr)                                                                     \
    do {                                                                                           \
        const HRESULT qmvResult_ = (expr);                                                         \
        if (FAILED(qmvResult_)) {                                                                  \
            return qmvResult_;                                                                     \
        }                                                                                          \
    } while (false)

// Returns `hr` from the calling function when `ptr` is null.
#define RETURN_HR_IF_NULL(hr, ptr)                                                                 \
    do {                                                                                           \
        if ((ptr) == nullptr) {                                                                    \
            return (hr);                                                                           \
        }                                                                                          \
    } while (false)
