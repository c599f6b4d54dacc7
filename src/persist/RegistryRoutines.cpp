#include "persist/RegistryRoutines.h"

#include <cstring>

#include "persist/AnsiText.h"

namespace {

// An open registry key, closed when the object goes.
class CRegistryKey {
public:
    CRegistryKey(HKEY root, const char* subkey) {
        if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~CRegistryKey() {
        if (m_key != nullptr) {
            RegCloseKey(m_key);
        }
    }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    HKEY Get() const { return m_key; }

    // The value's bytes when it exists with the given type.
    bool Query(const char* name, DWORD expectedType, std::vector<BYTE>* bytes) const {
        DWORD type = 0;
        DWORD length = 0;
        if (m_key == nullptr ||
            RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &length) != ERROR_SUCCESS ||
            type != expectedType) {
            return false;
        }
        bytes->assign(length, 0);
        return RegQueryValueExA(m_key, name, nullptr, &type, bytes->data(), &length) ==
                   ERROR_SUCCESS &&
               type == expectedType && length == bytes->size();
    }

    bool Set(const char* name, DWORD type, const void* data, DWORD size) const {
        return m_key != nullptr &&
               RegSetValueExA(m_key, name, 0, type, static_cast<const BYTE*>(data), size) ==
                   ERROR_SUCCESS;
    }

private:
    HKEY m_key = nullptr;
};

} // namespace

bool ReadRegistryText(HKEY root, const char* subkey, const char* name, std::wstring* text) {
    std::vector<BYTE> bytes;
    if (!CRegistryKey(root, subkey).Query(name, REG_SZ, &bytes)) {
        return false;
    }
    // Only the stored bytes form the text, up to the first zero if there is one.
    const std::string ansi(bytes.begin(), bytes.end());
    *text = AnsiToWide(ansi.c_str());
    return true;
}

bool ReadRegistryBlock(HKEY root, const char* subkey, const char* name, void* data, DWORD size) {
    std::vector<BYTE> bytes;
    if (!CRegistryKey(root, subkey).Query(name, REG_BINARY, &bytes) || bytes.size() != size) {
        return false;
    }
    if (size != 0) {
        memcpy(data, bytes.data(), size);
    }
    return true;
}

bool ReadRegistryBlob(HKEY root, const char* subkey, const char* name, std::vector<BYTE>* block) {
    return CRegistryKey(root, subkey).Query(name, REG_BINARY, block);
}

bool WriteRegistryText(HKEY root, const char* subkey, const char* name, const std::wstring& text) {
    const std::string ansi = WideToAnsi(text);
    return CRegistryKey(root, subkey)
        .Set(name, REG_SZ, ansi.c_str(), static_cast<DWORD>(ansi.size() + 1));
}

bool WriteRegistryBlock(HKEY root, const char* subkey, const char* name, const void* data,
                        DWORD size) {
    return CRegistryKey(root, subkey).Set(name, REG_BINARY, data, size);
}
