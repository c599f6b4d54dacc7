#pragma once
#include <objbase.h>

// COM for the calling thread for the scope's lifetime. A thread that already runs COM in
// another apartment keeps it; only a successful initialisation is undone.
class CComInitScope {
public:
    CComInitScope() : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComInitScope() {
        if (m_initialized) {
            CoUninitialize();
        }
    }
    CComInitScope(const CComInitScope&) = delete;
    CComInitScope& operator=(const CComInitScope&) = delete;

private:
    const bool m_initialized;
};
