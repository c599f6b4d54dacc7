#pragma once
#include <windows.h>
#include <new>

// Carries a failed HRESULT out of a step of the persistence framework or of a text
// conversion. It never crosses a public operation or a COM method: each catches it through
// CallAtComBoundary (platform/ComBoundary.h).
class CHResultException {
public:
    explicit CHResultException(HRESULT result) : m_result(result) {}
    virtual ~CHResultException() = default;

    HRESULT GetResult() const { return m_result; }

private:
    HRESULT m_result;
};

inline void ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) {
        throw CHResultException(hr);
    }
}
