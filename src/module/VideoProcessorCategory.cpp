/*
 * Adds the filter to a DirectShow category of its own and takes it out again, both through the
 * system's filter mapper. Registration makes the category first and then enters the filter under
 * it, stopping at the first failure. Removal names the same category and class id and leaves the
 * category standing.
 */
#include "module/VideoProcessorCategory.h"

#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include "platform/ComInitScope.h"
#include "platform/ResultMacros.h"
#include "common/Guids.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kCategoryMerit = 0x200000;
constexpr DWORD kFilterMerit = 0x200000;
constexpr WCHAR kCategoryDescription[] = L"DERA Video Processors";

HRESULT CreateFilterMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(mapper->ReleaseAndGetAddressOf()));
}

} // namespace

HRESULT RegisterInVideoProcessorCategory(const CFactoryTemplate& filter) {
    // Declared ahead of the smart pointers so that it is destroyed after them: interfaces have to
    // be released while COM is still initialised on the thread.
    CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CreateFilterMapper(&mapper));
    RETURN_IF_FAILED(
        mapper->CreateCategory(CLSID_VideoProcessorCategory, kCategoryMerit, kCategoryDescription));
    WCHAR instanceName[39] = {};
    StringFromGUID2(*filter.m_ClsID, instanceName, ARRAYSIZE(instanceName));
    // The zeroed structure leaves the pin list empty, so the entry carries a merit but no pin or
    // media type details.
    REGFILTER2 description = {};
    description.dwVersion = 1;
    description.dwMerit = kFilterMerit;
    ComPtr<IMoniker> moniker;
    return mapper->RegisterFilter(*filter.m_ClsID, filter.m_Name, moniker.GetAddressOf(),
                                  &CLSID_VideoProcessorCategory, instanceName, &description);
}

HRESULT UnregisterFromVideoProcessorCategory(REFCLSID filter) {
    CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CreateFilterMapper(&mapper));
    return mapper->UnregisterFilter(&CLSID_VideoProcessorCategory, nullptr, filter);
}
