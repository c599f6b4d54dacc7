/*
 * Frees its string on destruction and cannot be copied, so two objects do not end up freeing the
 * same BSTR.
 */
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>

// A BSTR owned by its object.
class CBstr {
public:
    CBstr() = default;
    explicit CBstr(const std::wstring& text)
        : m_value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (m_value == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~CBstr() { SysFreeString(m_value); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    BSTR Get() const { return m_value; }
    // For an out parameter: frees the current string first.
    BSTR* Receive() {
        SysFreeString(m_value);
        // Cleared so that a callee that stores nothing leaves no freed pointer for the destructor.
        m_value = nullptr;
        return &m_value;
    }
    std::wstring Text() const {
        // The length comes from the BSTR itself, so embedded zeros survive.
        return m_value == nullptr ? std::wstring() : std::wstring(m_value, SysStringLen(m_value));
    }

private:
    BSTR m_value = nullptr;
};
