#include "persist/RegistryRoutines.h"

#include <cstring>

#include "platform/TextConversion.h"
#include "platform/UniqueHandle.h"

namespace {

// Room for the first read of a value: settings texts fit with ease.
const DWORD kFirstReadCapacity = 256;
// Reads tried while other writers keep making a value longer.
const int kReadAttempts = 16;

// root\subkey, created when missing; an invalid key when it cannot be opened.
CUniqueHkey OpenKey(HKEY root, const char* subkey) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return CUniqueHkey(); // what a failed call leaves in key is not a key
    }
    return CUniqueHkey(key);
}

// The value's bytes when it exists with the given type. Each read returns one whole value;
// when another writer has made it longer than the buffer meanwhile, the read is repeated
// with room for the length it reports.
bool QueryValue(const CUniqueHkey& key, const char* name, DWORD expectedType,
                std::vector<BYTE>* bytes) {
    if (!key) {
        return false;
    }
    DWORD capacity = kFirstReadCapacity;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        bytes->assign(capacity, 0);
        DWORD type = 0;
        DWORD length = capacity;
        const LONG status =
            RegQueryValueExA(key.Get(), name, nullptr, &type, bytes->data(), &length);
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

bool SetValue(const CUniqueHkey& key, const char* name, DWORD type, const void* data, DWORD size) {
    return key && RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size) ==
                      ERROR_SUCCESS;
}

} // namespace

bool ReadRegistryText(HKEY root, const char* subkey, const char* name, std::wstring* text) {
    std::vector<BYTE> bytes;
    if (!QueryValue(OpenKey(root, subkey), name, REG_SZ, &bytes)) {
        return false;
    }
    // Only the stored bytes form the text, up to the first zero if there is one.
    const std::string ansi(bytes.begin(), bytes.end());
    *text = AnsiToWideOrThrow(ansi.c_str());
    return true;
}

bool ReadRegistryBlock(HKEY root, const char* subkey, const char* name, void* data, DWORD size) {
    std::vector<BYTE> bytes;
    if (!QueryValue(OpenKey(root, subkey), name, REG_BINARY, &bytes) || bytes.size() != size) {
        return false;
    }
    if (size != 0) {
        memcpy(data, bytes.data(), size);
    }
    return true;
}

bool ReadRegistryBlob(HKEY root, const char* subkey, const char* name, std::vector<BYTE>* block) {
    return QueryValue(OpenKey(root, subkey), name, REG_BINARY, block);
}

bool WriteRegistryText(HKEY root, const char* subkey, const char* name, const std::wstring& text) {
    const std::string ansi = WideToAnsiOrThrow(text);
    const size_t bytes = ansi.size() + 1; // with the terminating zero
    return SetValue(OpenKey(root, subkey), name, REG_SZ, ansi.c_str(), static_cast<DWORD>(bytes));
}

bool WriteRegistryBlock(HKEY root, const char* subkey, const char* name, const void* data,
                        DWORD size) {
    return SetValue(OpenKey(root, subkey), name, REG_BINARY, data, size);
}
