#include "module/TypeLibraryPeer.h"

#include <oleauto.h>
#include <wrl/client.h>

#include "platform/ComBoundary.h"

using Microsoft::WRL::ComPtr;

namespace {

// The file registered as the in-process server of `clsid`; empty when there is none.
std::wstring InprocServerPath(REFCLSID clsid) {
    wchar_t clsidText[39] = {};
    if (StringFromGUID2(clsid, clsidText, ARRAYSIZE(clsidText)) == 0) {
        return std::wstring();
    }
    const std::wstring key = std::wstring(L"CLSID\\") + clsidText + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = {};
    DWORD bytes = sizeof(path);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path,
                     &bytes) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return path;
}

bool SamePath(const std::wstring& first, const std::wstring& second) {
    return CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Whether the file at `path` holds a type library with the id `libraryId`; a file that is
// gone or holds none does not.
bool EmbedsTypeLibrary(const std::wstring& path, REFGUID libraryId) {
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) {
        return false;
    }
    TLIBATTR* attributes = nullptr;
    if (FAILED(library->GetLibAttr(&attributes))) {
        return false;
    }
    const bool same = attributes->guid == libraryId;
    library->ReleaseTLibAttr(attributes);
    return same;
}

} // namespace

HRESULT FindTypeLibraryPeer(const CModuleDescription& module, const std::wstring& ownPath,
                            std::wstring* peerPath) noexcept {
    return CallAtComBoundary([&] {
        peerPath->clear();
        for (int i = 0; i < module.typeLibraryFamilyCount; ++i) {
            const std::wstring path = InprocServerPath(*module.typeLibraryFamily[i]);
            if (!path.empty() && !SamePath(path, ownPath) &&
                EmbedsTypeLibrary(path, *module.typeLibraryId)) {
                *peerPath = path;
                return S_OK;
            }
        }
        return S_OK;
    });
}
