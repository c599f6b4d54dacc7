#include "baseclasses/RegistryTree.h"

#include <string>

#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"
#include "platform/UniqueHandle.h"

namespace {

// A registry key name has at most 255 characters.
constexpr DWORD kKeyNameChars = 256;

HRESULT DeleteKeyItself(HKEY root, const char* path) {
    if (path == nullptr) {
        return E_INVALIDARG; // an empty name would delete root itself
    }
    return CallAtComBoundary(
        [&] { return HRESULT_FROM_WIN32(RegDeleteKeyW(root, AnsiToWideOrThrow(path).c_str())); });
}

} // namespace

HRESULT DeleteRegistryTree(HKEY root, const char* path) {
    CUniqueHkey key;
    const LONG opened = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, key.Receive());
    if (opened != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(opened);
    }
    for (;;) {
        // Always index 0: each pass deletes the subkey it found.
        char name[kKeyNameChars];
        DWORD nameChars = kKeyNameChars;
        const LONG found =
            RegEnumKeyExA(key.Get(), 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS) {
            break;
        }
        const HRESULT hr = found == ERROR_SUCCESS ? DeleteRegistryTree(key.Get(), name)
                                                  : HRESULT_FROM_WIN32(found);
        RETURN_IF_FAILED(hr);
    }
    key.Reset(); // closed before the key itself is deleted
    return DeleteKeyItself(root, path);
}
