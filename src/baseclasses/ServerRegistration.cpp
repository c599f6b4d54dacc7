/*
 * Adds or removes the registry entries of a table of COM classes, and the filter mapper entries of
 * those that carry filter setup data. RegisterTemplateTable fixes the order: class keys are
 * written before filters are announced, and filters are withdrawn before class keys go. Each pass
 * stops at its first failure and does not roll back the entries already handled. Removing an entry
 * that is already gone succeeds, so unregistering can be repeated.
 */
#include "baseclasses/ServerRegistration.h"

#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <string>

#include "baseclasses/RegistryTree.h"
#include "platform/ComInitScope.h"
#include "platform/ResultMacros.h"
#include "platform/UniqueHandle.h"

using Microsoft::WRL::ComPtr;

namespace {

// COM may create such a class directly in either a single-threaded or the multithreaded apartment.
constexpr WCHAR kThreadingModel[] = L"Both";
// What removing a registration that does not exist answers (file not found): nothing is
// left to remove, so it counts as success.
constexpr HRESULT kNotRegistered = static_cast<HRESULT>(0x80070002);

std::wstring ClassKeyPath(REFCLSID clsid) {
    // A GUID in braces is 38 characters, plus the terminator.
    WCHAR text[39] = {};
    StringFromGUID2(clsid, text, ARRAYSIZE(text));
    return std::wstring(L"CLSID\\") + text;
}

bool HasFilters(const CFactoryTemplate* templates, int count) {
    for (int i = 0; i < count; ++i) {
        if (templates[i].m_pAMovieSetup_Filter != nullptr) {
            return true;
        }
    }
    return false;
}

HRESULT SetKeyText(HKEY key, const WCHAR* name, const WCHAR* text) {
    // The registry counts bytes and expects the terminator included: "Both" gives (4 + 1) * 2 =
    // 10.
    const size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
    return HRESULT_FROM_WIN32(RegSetValueExW(
        key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(bytes)));
}

// A key below root for writing, created when missing.
HRESULT CreateKey(HKEY root, const WCHAR* path, CUniqueHkey& key) {
    return HRESULT_FROM_WIN32(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_WRITE, nullptr, key.Receive(), nullptr));
}

HRESULT RegisterServer(const CFactoryTemplate& entry, const WCHAR* modulePath) {
    const std::wstring classPath = ClassKeyPath(*entry.m_ClsID);
    CUniqueHkey classKey;
    RETURN_IF_FAILED(CreateKey(HKEY_CLASSES_ROOT, classPath.c_str(), classKey));
    // A null value name sets the key's default value: the class's display name here, the module
    // path under InprocServer32 below.
    RETURN_IF_FAILED(SetKeyText(classKey.Get(), nullptr, entry.m_Name));
    CUniqueHkey serverKey;
    RETURN_IF_FAILED(CreateKey(classKey.Get(), L"InprocServer32", serverKey));
    RETURN_IF_FAILED(SetKeyText(serverKey.Get(), nullptr, modulePath));
    return SetKeyText(serverKey.Get(), L"ThreadingModel", kThreadingModel);
}

HRESULT UnregisterServer(const CFactoryTemplate& entry) {
    // The path is plain ASCII.
    const std::wstring classPath = ClassKeyPath(*entry.m_ClsID);
    const std::string path(classPath.begin(), classPath.end());
    const HRESULT hr = DeleteRegistryTree(HKEY_CLASSES_ROOT, path.c_str());
    return hr == kNotRegistered ? S_OK : hr;
}

HRESULT RegisterFilter(IFilterMapper2* mapper, const AMOVIESETUP_FILTER& setup, bool registering) {
    HRESULT hr = S_OK;
    if (registering) {
        REGFILTER2 filter = {};
        // Version 1 selects the cPins and rgPins members of the structure's union, the ones filled
        // in below.
        filter.dwVersion = 1;
        filter.dwMerit = setup.dwMerit;
        filter.cPins = setup.nPins;
        filter.rgPins = setup.lpPin;
        hr = mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr,
                                    &CLSID_LegacyAmFilterCategory, nullptr, &filter);
    } else {
        // Category and absent instance name match those used to register, so the mapper finds the
        // same entry.
        hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsID);
    }
    return hr == kNotRegistered ? S_OK : hr;
}

HRESULT RegisterFilters(const CFactoryTemplate* templates, int count, bool registering) {
    // A table without filters needs neither COM nor the mapper, so both are left alone.
    if (!HasFilters(templates, count)) {
        return S_OK;
    }
    // Declared before the mapper because locals are destroyed in reverse order: the mapper must be
    // released before this scope ends.
    CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(mapper.GetAddressOf())));
    for (int i = 0; i < count; ++i) {
        // Such a class is a plain COM server; RegisterServers alone handles it.
        if (templates[i].m_pAMovieSetup_Filter == nullptr) {
            continue;
        }
        RETURN_IF_FAILED(
            RegisterFilter(mapper.Get(), *templates[i].m_pAMovieSetup_Filter, registering));
    }
    return S_OK;
}

HRESULT RegisterServers(const CFactoryTemplate* templates, int count, HMODULE module,
                        bool registering) {
    WCHAR modulePath[MAX_PATH] = {};
    if (registering) {
        const DWORD length = GetModuleFileNameW(module, modulePath, MAX_PATH);
        // A path that does not fit is cut off and reported as MAX_PATH, so the longest one
        // accepted has 259 characters. Registering a truncated path would point COM at the wrong
        // file.
        if (length == 0 || length >= MAX_PATH) {
            return E_FAIL;
        }
    }
    for (int i = 0; i < count; ++i) {
        // Removal goes by class id alone, so the path stays empty and unused then.
        RETURN_IF_FAILED(registering ? RegisterServer(templates[i], modulePath)
                                     : UnregisterServer(templates[i]));
    }
    return S_OK;
}

} // namespace

HRESULT RegisterTemplateTable(const CFactoryTemplate* templates, int count, HMODULE module,
                              bool registering) {
    if (registering) {
        const HRESULT hr = RegisterServers(templates, count, module, true);
        return FAILED(hr) ? hr : RegisterFilters(templates, count, true);
    }
    // When a filter cannot be withdrawn, the class keys stay, so the mapper does not list a filter
    // whose class is no longer registered.
    const HRESULT hr = RegisterFilters(templates, count, false);
    return FAILED(hr) ? hr : RegisterServers(templates, count, module, false);
}
