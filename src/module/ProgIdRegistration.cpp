/*
 * Writes and deletes the registry keys that tie a filter's two ProgIDs to its class id.
 * Registration stops at its first failure and leaves earlier entries in place, while
 * unregistration tries both ProgID keys whatever the first one answers.
 */
#include "module/ProgIdRegistration.h"

#include <string>

#include "baseclasses/RegistryTree.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"
#include "platform/UniqueHandle.h"

namespace {

// A key below parent for writing, created when missing.
HRESULT CreateKey(HKEY parent, const std::string& path, CUniqueHkey& key) {
    // Missing keys along the path are created too, so an entry such as a ProgID's CLSID subkey
    // does not depend on its parent being written first.
    return HRESULT_FROM_WIN32(RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                              nullptr, key.Receive(), nullptr));
}

HRESULT SetText(HKEY parent, const std::string& path, const std::string& value) {
    CUniqueHkey key;
    RETURN_IF_FAILED(CreateKey(parent, path, key));
    // The null name selects the key's default value. The size must include the terminator: a class
    // id of 38 characters is stored as 39 bytes.
    return HRESULT_FROM_WIN32(RegSetValueExA(key.Get(), nullptr, 0, REG_SZ,
                                             reinterpret_cast<const BYTE*>(value.c_str()),
                                             static_cast<DWORD>(value.size() + 1)));
}

std::string ClassIdText(REFCLSID clsid) {
    // Braces, digits and hyphens make 38 characters, and the terminator takes the 39th; the string
    // returned leaves it out.
    wchar_t wide[39] = {};
    StringFromGUID2(clsid, wide, ARRAYSIZE(wide));
    // A GUID string is plain ASCII.
    return std::string(wide, wide + 38);
}

// A key that is already gone counts as success, so unregistering twice does not fail for that
// reason.
HRESULT MissingIsRemoved(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

} // namespace

HRESULT RegisterFilterProgIds(const CModuleDescription& module, REFCLSID clsid,
                              const WCHAR* displayName) noexcept {
    // The key names are built in memory: running out of it is an answer, not an exception
    // out of DllRegisterServer.
    return CallAtComBoundary([&] {
        // This conversion can throw, so it belongs inside the boundary call: an exception leaving
        // the noexcept function would terminate the process.
        const std::string name = WideToAnsiOrThrow(displayName);
        const std::string progId = module.progId;
        const std::string versionedProgId = module.versionedProgId;
        const std::string classId = ClassIdText(clsid);
        const std::string classKey = "CLSID\\" + classId;
        const struct {
            std::string path;
            std::string value;
        } entries[] = {
            {versionedProgId, name},
            {versionedProgId + "\\CLSID", classId},
            {progId, name},
            {progId + "\\CLSID", classId},
            {progId + "\\CurVer", versionedProgId},
            {classKey + "\\ProgID", versionedProgId},
            {classKey + "\\VersionIndependentProgID", progId},
        };
        for (const auto& entry : entries) {
            RETURN_IF_FAILED(SetText(HKEY_CLASSES_ROOT, entry.path, entry.value));
        }
        return S_OK;
    });
}

HRESULT UnregisterFilterProgIds(const CModuleDescription& module) {
    // Both deletions run before either result is judged. If both fail, the versioned key's error
    // is the one returned.
    const HRESULT versioned =
        MissingIsRemoved(DeleteRegistryTree(HKEY_CLASSES_ROOT, module.versionedProgId));
    const HRESULT independent =
        MissingIsRemoved(DeleteRegistryTree(HKEY_CLASSES_ROOT, module.progId));
    return FAILED(versioned) ? versioned : independent;
}
