#pragma once
#include <windows.h>
#include <new>

// Carries a failed HRESULT out of a step of the persistence framework or of a text
// conversion. It never crosses a public operation or a COM method: each catches it
// through GuardedCall (CallAtComBoundary at a COM method).
class CQKHRFailedException {
public:
    explicit CQKHRFailedException(HRESULT result) : m_result(result) {}
    virtual ~CQKHRFailedException() = default;

    HRESULT GetResult() const { return m_result; }

private:
    HRESULT m_result;
};

inline void ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) {
        throw CQKHRFailedException(hr);
    }
}

// Runs body and turns its thrown failures, this one and an allocation failure, into the
// HRESULT it returns.
template <class TBody> HRESULT GuardedCall(TBody&& body) noexcept {
    try {
        return body();
    } catch (const CQKHRFailedException& failure) {
        return failure.GetResult();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
