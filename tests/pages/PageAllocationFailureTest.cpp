// Running out of memory inside the pages' COM methods: every allocation point answers
// E_OUTOFMEMORY, and no C++ exception reaches the property frame.
#include <windows.h>
#include <strmif.h>
#include <ocidl.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "common/Guids.h"
#include "dynratemodule/DynRateModule.h"
#include "filter/DynRateCtrl.h"
#include "module/ModuleServer.h"
#include "support/FailingAllocation.h"
#include "support/PageTestSupport.h"

using Microsoft::WRL::ComPtr;

namespace {

// Answers null when the filter cannot be built. NonDelegatingQueryInterface takes the reference
// that the returned pointer owns.
ComPtr<IUnknown> CreateFilterObject() {
    HRESULT hr = S_OK;
    CUnknown* filter = CDynRateCtrl::CreateInstance(nullptr, &hr);
    ComPtr<IUnknown> object;
    if (filter != nullptr && SUCCEEDED(hr)) {
        filter->NonDelegatingQueryInterface(IID_PPV_ARGS(&object));
    }
    return object;
}

ComPtr<IPropertyPage> CreatePage(REFCLSID clsid) {
    ComPtr<IClassFactory> factory;
    ComPtr<IPropertyPage> page;
    if (SUCCEEDED(GetModuleClassObject(kDynRateModule, clsid, IID_PPV_ARGS(&factory)))) {
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&page));
    }
    return page;
}

const struct {
    const char* name;
    const CLSID* clsid;
} kPages[] = {{"rate page", &CLSID_DynRateCtrlPropertyPage},
              {"About page", &CLSID_DynRateAboutPage}};

TEST(PageAllocationFailure, CreationConnectionAndPageInfo) {
    ComPtr<IUnknown> filter = CreateFilterObject();
    ASSERT_NE(nullptr, filter);
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.name);
        const CLSID& clsid = *page.clsid;
        ExpectOutOfMemoryAtEveryAllocation("creation", [&] {
            ComPtr<IClassFactory> factory;
            HRESULT hr = GetModuleClassObject(kDynRateModule, clsid, IID_PPV_ARGS(&factory));
            if (FAILED(hr)) {
                return hr;
            }
            ComPtr<IPropertyPage> created;
            return factory->CreateInstance(nullptr, IID_PPV_ARGS(&created));
        });
        ComPtr<IPropertyPage> connected = CreatePage(clsid);
        ASSERT_NE(nullptr, connected);
        ExpectOutOfMemoryAtEveryAllocation("SetObjects", [&] {
            IUnknown* objects[] = {filter.Get()};
            return connected->SetObjects(1, objects);
        });
        ExpectOutOfMemoryAtEveryAllocation("GetPageInfo", [&] {
            PROPPAGEINFO info = {};
            const HRESULT hr = connected->GetPageInfo(&info);
            CoTaskMemFree(info.pszTitle);
            CoTaskMemFree(info.pszHelpFile);
            return hr;
        });
        EXPECT_EQ(S_OK, connected->SetObjects(0, nullptr));
    }
}

} // namespace
