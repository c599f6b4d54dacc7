#include "persist/RegistryRoutines.h"

#include <cstring>

#include "platform/TextConversion.h"

namespace {

// Room for the first read of a value: settings texts fit with ease.
const DWORD kFirstReadCapacity = 256;
// Reads tried while other writers keep making a value longer.
const int kReadAttempts = 16;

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

    // The value's bytes when it exists with the given type. Each read returns one whole
    // value; when another writer has made it longer than the buffer meanwhile, the read is
    // repeated with room for the length it reports.
    bool Query(const char* name, DWORD expectedType, std::vector<BYTE>* bytes) const {
        if (m_key == nullptr) {
            return false;
        }
        DWORD capacity = kFirstReadCapacity;
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            bytes->assign(capacity, 0);
            DWORD type = 0;
            DWORD length = capacity;
            const LONG status =
                RegQueryValueExA(m_key, name, nullptr, &type, bytes->data(), &length);
            if (status == ERROR_MORE_DATA) {
                capacity = length > capacity ? length : capacity * 2;
                continue;
            }
            if (status != ERROR_SUCCESS || type != expectedType || length > capacity) {
                return false;
            }
            bytes->resize(length);
            return true;
        }
        return false;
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
