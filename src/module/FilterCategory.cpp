#include "module/FilterCategory.h"

#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <string>

#include "baseclasses/RegistryTree.h"
#include "platform/ComBoundary.h"
#include "platform/ComInitScope.h"
#include "platform/ResultMacros.h"
#include "platform/UniqueHandle.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kCategoryMerit = 0x200000;
constexpr DWORD kFilterMerit = 0x200000;

HRESULT CreateFilterMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(mapper->ReleaseAndGetAddressOf()));
}

std::string GuidKeyName(REFGUID guid) {
    wchar_t wide[39] = {};
    StringFromGUID2(guid, wide, ARRAYSIZE(wide));
    // A GUID string is plain ASCII.
    return std::string(wide, wide + 38);
}

// Where the mapper lists a category's filters, and where it lists the category itself.
std::string CategoryKeyPath(REFGUID category) {
    return "CLSID\\" + GuidKeyName(category);
}
std::string CategoryListingPath(REFGUID category) {
    return CategoryKeyPath(CLSID_ActiveMovieCategories) + "\\Instance\\" + GuidKeyName(category);
}

bool CategoryListsAnyFilter(REFGUID category) {
    const std::string instances = CategoryKeyPath(category) + "\\Instance";
    CUniqueHkey key;
    const LONG opened =
        RegOpenKeyExA(HKEY_CLASSES_ROOT, instances.c_str(), 0, KEY_READ, key.Receive());
    if (opened == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    DWORD subkeys = 0;
    const LONG status =
        opened != ERROR_SUCCESS
            ? opened
            : RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    // A key that cannot be read is kept: it may still list a filter.
    return status != ERROR_SUCCESS || subkeys > 0;
}

HRESULT MissingIsRemoved(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

// Removes the category's key and its listing once no filter is listed in it; another filter
// of the maker keeps it.
HRESULT RemoveCategoryWhenEmpty(REFGUID category) {
    if (CategoryListsAnyFilter(category)) {
        return S_OK;
    }
    const HRESULT listing = MissingIsRemoved(
        DeleteRegistryTree(HKEY_CLASSES_ROOT, CategoryListingPath(category).c_str()));
    const HRESULT own =
        MissingIsRemoved(DeleteRegistryTree(HKEY_CLASSES_ROOT, CategoryKeyPath(category).c_str()));
    return FAILED(listing) ? listing : own;
}

} // namespace

HRESULT RegisterInFilterCategory(const CFilterCategory& category, const CFactoryTemplate& filter) {
    CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CreateFilterMapper(&mapper));
    RETURN_IF_FAILED(mapper->CreateCategory(*category.id, kCategoryMerit, category.description));
    WCHAR instanceName[39] = {};
    StringFromGUID2(*filter.m_ClsID, instanceName, ARRAYSIZE(instanceName));
    REGFILTER2 description = {};
    description.dwVersion = 1;
    description.dwMerit = kFilterMerit;
    ComPtr<IMoniker> moniker;
    return mapper->RegisterFilter(*filter.m_ClsID, filter.m_Name, moniker.GetAddressOf(),
                                  category.id, instanceName, &description);
}

HRESULT UnregisterFromFilterCategory(const CFilterCategory& category, REFCLSID filter) noexcept {
    CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CreateFilterMapper(&mapper));
    // The category goes even when the filter was no longer listed in it.
    const HRESULT unlisted = mapper->UnregisterFilter(category.id, nullptr, filter);
    // The key paths are built in memory: running out of it is an answer, not an exception.
    const HRESULT removed =
        CallAtComBoundary([&] { return RemoveCategoryWhenEmpty(*category.id); });
    return FAILED(unlisted) ? unlisted : removed;
}
