// Running out of memory inside a COM method of the filter: every allocation point answers
// E_OUTOFMEMORY, and no C++ exception reaches the caller.
#include <string>

#include "dynratemodule/DynRateModule.h"
#include "module/ModuleServer.h"
#include "platform/Bstr.h"
#include "support/FailingAllocation.h"
#include "support/RateFilterGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

// GetTempPathA ends its result with a backslash, so the name follows without a separator. The
// process id keeps two runs at the same time off each other's file: process 1234 gets
// "qmvalloc_1234.xml".
std::string TempXmlPath() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "qmvalloc_" + std::to_string(GetCurrentProcessId()) + ".xml";
}

class AllocationFailureTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before the filter is made, since a new filter starts with whatever settings are
        // saved.
        DeleteSavedSettings();
        m_filter = NewRateControlFilter();
        ASSERT_TRUE(m_filter);
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_common));
    }
    void TearDown() override {
        DeleteFileA(m_path.c_str());
        DeleteSavedSettings();
    }

    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMMCommon> m_common;
    const std::string m_path = TempXmlPath();
};

TEST_F(AllocationFailureTest, FilterCreationThroughTheModulesFactory) {
    ExpectOutOfMemoryAtEveryAllocation("filter", [] {
        ComPtr<IClassFactory> factory;
        // Asked for inside the lambda, so that the allocations for the class object count along
        // with those of CreateInstance.
        HRESULT hr =
            GetModuleClassObject(kDynRateModule, CLSID_QMVDynRateCtrl, IID_PPV_ARGS(&factory));
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<IBaseFilter> filter;
        return factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter));
    });
}

TEST_F(AllocationFailureTest, SettingsTransfers) {
    // Built outside the lambdas, so this string's own allocation is not among those made to fail.
    const CBstr file(std::wstring(m_path.begin(), m_path.end()));
    IQMMCommon* common = m_common.Get();
    // The order pairs a write with the read after it: the import uses the exported path, and the
    // load follows the commit.
    ExpectOutOfMemoryAtEveryAllocation("ExportSettings",
                                       [&] { return common->ExportSettings(file.Get()); });
    ExpectOutOfMemoryAtEveryAllocation("ImportSettings",
                                       [&] { return common->ImportSettings(file.Get()); });
    ExpectOutOfMemoryAtEveryAllocation("CommitSettings", [&] { return common->CommitSettings(); });
    ExpectOutOfMemoryAtEveryAllocation("LoadSettings", [&] { return common->LoadSettings(); });
}

} // namespace
