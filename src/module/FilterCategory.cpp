#include "module/FilterCategory.h"

#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include "platform/ComInitScope.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kCategoryMerit = 0x200000;
constexpr DWORD kFilterMerit = 0x200000;

HRESULT CreateFilterMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(mapper->ReleaseAndGetAddressOf()));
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

HRESULT UnregisterFromFilterCategory(const CFilterCategory& category, REFCLSID filter) {
    CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CreateFilterMapper(&mapper));
    return mapper->UnregisterFilter(category.id, nullptr, filter);
}
