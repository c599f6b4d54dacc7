#include <windows.h>
#include <strmif.h>
#include <oleauto.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "module/ServedClasses.h"
#include "support/FilterListings.h"
#include "support/ModuleFiles.h"
#include "support/TestGraph.h"
#include "support/TestMedia.h"

using Microsoft::WRL::ComPtr;

// The platform's renderer that discards what it receives (defined in strmiids).
EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

// The version-independent name, then the versioned one.
const wchar_t* const kFilterProgIds[] = {L"QMVDynRateCtrl.DynRateCtrl",
                                         L"QMVDynRateCtrl.DynRateCtrl.1"};

const ServedClass& Filter() {
    return kServedClasses[0];
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::wstring RegisteredTypeLibraryPath() {
    BSTR path = nullptr;
    if (FAILED(QueryPathOfRegTypeLib(LIBID_QMVDynRateCtrlLib, 1, 0, 0, &path))) {
        return std::wstring();
    }
    std::wstring text = path;
    SysFreeString(path);
    return text;
}

std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + GuidText(clsid);
}

// The built module registered with regsvr32 for the test, and unregistered after it.
class RegisteredModuleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_path.empty());
        ASSERT_EQ(0u, RunRegsvr32(m_path, false));
    }
    void TearDown() override { EXPECT_EQ(0u, RunRegsvr32(m_path, true)); }

    const std::wstring m_path = BuiltModulePath();
};

TEST_F(RegisteredModuleTest, EveryClassIsAnInprocServerOfTheModule) {
    for (const ServedClass& served : kServedClasses) {
        SCOPED_TRACE(testing::Message() << served.name);
        const std::wstring key = ClassKey(*served.clsid);
        EXPECT_EQ(served.name, ReadKeyText(HKEY_CLASSES_ROOT, key, nullptr));
        const std::wstring server = key + L"\\InprocServer32";
        EXPECT_EQ(
            0, _wcsicmp(m_path.c_str(), ReadKeyText(HKEY_CLASSES_ROOT, server, nullptr).c_str()));
        EXPECT_EQ(L"Both", ReadKeyText(HKEY_CLASSES_ROOT, server, L"ThreadingModel"));
    }
}

TEST_F(RegisteredModuleTest, EveryClassIsCreatedThroughCom) {
    for (const ServedClass& served : kServedClasses) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, CoCreateInstance(*served.clsid, nullptr, CLSCTX_INPROC_SERVER, *served.iid,
                                         reinterpret_cast<void**>(object.GetAddressOf())));
        EXPECT_NE(nullptr, object);
    }
}

// Script hosts find the class by either name; the class names the versioned one.
TEST_F(RegisteredModuleTest, BothProgIdsNameTheFilterClass) {
    const std::wstring clsid = GuidText(*Filter().clsid);
    for (const wchar_t* progId : kFilterProgIds) {
        SCOPED_TRACE(progId);
        CLSID found = {};
        ASSERT_EQ(S_OK, CLSIDFromProgID(progId, &found));
        EXPECT_EQ(*Filter().clsid, found);
        EXPECT_EQ(clsid,
                  ReadKeyText(HKEY_CLASSES_ROOT, std::wstring(progId) + L"\\CLSID", nullptr));
    }
    EXPECT_EQ(
        kFilterProgIds[1],
        ReadKeyText(HKEY_CLASSES_ROOT, std::wstring(kFilterProgIds[0]) + L"\\CurVer", nullptr));
    const std::wstring key = ClassKey(*Filter().clsid);
    EXPECT_EQ(kFilterProgIds[1], ReadKeyText(HKEY_CLASSES_ROOT, key + L"\\ProgID", nullptr));
    EXPECT_EQ(kFilterProgIds[0],
              ReadKeyText(HKEY_CLASSES_ROOT, key + L"\\VersionIndependentProgID", nullptr));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(*Filter().clsid, &progId));
    EXPECT_STREQ(kFilterProgIds[1], progId);
    CoTaskMemFree(progId);
}

TEST_F(RegisteredModuleTest, TypeLibraryIsRegisteredAtTheModule) {
    EXPECT_EQ(0, _wcsicmp(m_path.c_str(), RegisteredTypeLibraryPath().c_str()));
    const std::wstring interfaceKey = L"Interface\\" + GuidText(IID_IQMVDynRateCtrl) + L"\\TypeLib";
    EXPECT_EQ(GuidText(LIBID_QMVDynRateCtrlLib),
              ReadKeyText(HKEY_CLASSES_ROOT, interfaceKey, nullptr));
}

TEST_F(RegisteredModuleTest, FilterIsListedInTheGeneralCategoryUnderItsClassId) {
    const std::vector<Listing> listings = ListingsOf(CLSID_LegacyAmFilterCategory, *Filter().clsid);
    ASSERT_EQ(1u, listings.size());
    EXPECT_TRUE(EndsWith(listings[0].displayName, L"\\" + GuidText(*Filter().clsid)))
        << listings[0].displayName;
    EXPECT_EQ(Filter().name, listings[0].friendlyName);
}

TEST_F(RegisteredModuleTest, FilterIsListedInTheVideoProcessorCategoryUnderItsClassIdString) {
    const std::vector<Listing> listings = ListingsOf(CLSID_VideoProcessorCategory, *Filter().clsid);
    ASSERT_EQ(1u, listings.size());
    EXPECT_TRUE(EndsWith(listings[0].displayName, L"\\" + GuidText(*Filter().clsid)))
        << listings[0].displayName;
    EXPECT_EQ(Filter().name, listings[0].friendlyName);

    const std::vector<Listing> categories =
        ListingsOf(CLSID_ActiveMovieCategories, CLSID_VideoProcessorCategory);
    ASSERT_EQ(1u, categories.size());
    EXPECT_EQ(L"DERA Video Processors", categories[0].friendlyName);
    EXPECT_EQ(0x200000u, categories[0].merit);
}

// 0x200000: a rate-changing filter is never one that intelligent connect should pick.
constexpr DWORD kFilterMerit = MERIT_DO_NOT_USE;

TEST_F(RegisteredModuleTest, FilterMapperOffersTheFilterForVideoAtItsMerit) {
    EXPECT_GE(MatchCount(*Filter().clsid, MEDIATYPE_Video, kFilterMerit), 1);
    EXPECT_EQ(0, MatchCount(*Filter().clsid, MEDIATYPE_Video, kFilterMerit + 1));
    EXPECT_EQ(0, MatchCount(*Filter().clsid, MEDIATYPE_Audio, kFilterMerit));
}

// Whether the graph holds a filter of the class.
bool GraphHolds(IGraphBuilder* graph, REFCLSID clsid) {
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(&filters))) {
        return false;
    }
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        CLSID found = CLSID_NULL;
        if (SUCCEEDED(filter->GetClassID(&found)) && found == clsid) {
            return true;
        }
    }
    return false;
}

TEST_F(RegisteredModuleTest, RenderingAFileDoesNotInsertTheFilter) {
    for (const wchar_t* clip : {L"rgb24.avi", L"yuy2.avi"}) {
        SCOPED_TRACE(testing::Message() << clip);
        const std::wstring path = TestMediaPath(clip);
        ASSERT_FALSE(path.empty());
        ComPtr<IGraphBuilder> graph = CreateFilterGraph();
        ASSERT_TRUE(graph);
        // The platform's window renderers need a display device; the graph renders into
        // the renderer it already holds.
        ComPtr<IBaseFilter> renderer;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_PPV_ARGS(&renderer)));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(renderer.Get(), L"Renderer"));
        ASSERT_HRESULT_SUCCEEDED(graph->RenderFile(path.c_str(), nullptr));
        ComPtr<IPin> rendered;
        EXPECT_EQ(S_OK, FirstPin(renderer.Get(), PINDIR_INPUT)->ConnectedTo(&rendered));
        EXPECT_FALSE(GraphHolds(graph.Get(), *Filter().clsid));
    }
}

// A filter's rate control, created through the loaded module without COM's registry.
ComPtr<IQMVDynRateCtrl> CreateRateControl(const LoadedModule& module) {
    ComPtr<IClassFactory> factory;
    ComPtr<IQMVDynRateCtrl> control;
    if (SUCCEEDED(module.GetClassObject(CLSID_QMVDynRateCtrl, IID_PPV_ARGS(&factory)))) {
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&control));
    }
    return control;
}

// Saves non-default settings through a filter and puts a subtree below the settings key.
void SaveNonDefaultSettings(const LoadedModule& module) {
    ComPtr<IQMVDynRateCtrl> control = CreateRateControl(module);
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(S_OK, control->put_Rate(2.5));
    ASSERT_EQ(S_OK, control->put_Enable(VARIANT_FALSE));
    ComPtr<IQMMCommon> common;
    ASSERT_EQ(S_OK, control.As(&common));
    ASSERT_EQ(S_OK, common->CommitSettings());

    HKEY deeper = nullptr;
    const std::wstring deeperPath = std::wstring(kSettingsKey) + L"\\Sub\\Deeper";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, deeperPath.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &deeper, nullptr));
    const DWORD value = 7;
    RegSetValueExW(deeper, L"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
    RegCloseKey(deeper);
}

// Removes the saved settings however the test ends, so that other tests in this prefix
// start from the defaults.
struct SettingsCleanup {
    ~SettingsCleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
};

TEST(UnregistrationTest, RemovesEveryRegistrationAndTheSavedSettings) {
    const SettingsCleanup cleanup;
    const std::wstring path = BuiltModulePath();
    const LoadedModule module(path);
    ASSERT_TRUE(module.Ok());
    ASSERT_EQ(0u, RunRegsvr32(path, false));
    SaveNonDefaultSettings(module);
    ComPtr<IQMVDynRateCtrl> loaded = CreateRateControl(module);
    ASSERT_NE(nullptr, loaded);
    double rate = 0.0;
    ASSERT_EQ(S_OK, loaded->get_Rate(&rate));
    ASSERT_EQ(2.5, rate); // the saved settings are what a new filter starts from
    loaded.Reset();

    ASSERT_EQ(0u, RunRegsvr32(path, true));

    for (const ServedClass& served : kServedClasses) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*served.clsid))) << served.name;
    }
    EXPECT_TRUE(ListingsOf(CLSID_LegacyAmFilterCategory, *Filter().clsid).empty());
    EXPECT_TRUE(ListingsOf(CLSID_VideoProcessorCategory, *Filter().clsid).empty());
    EXPECT_EQ(L"", RegisteredTypeLibraryPath());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_QMVDynRateCtrlLib)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IQMVDynRateCtrl)));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    for (const wchar_t* progId : kFilterProgIds) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId)) << progId;
    }

    ComPtr<IQMVDynRateCtrl> control = CreateRateControl(module);
    ASSERT_NE(nullptr, control);
    VARIANT_BOOL enable = VARIANT_FALSE;
    EXPECT_EQ(S_OK, control->get_Enable(&enable));
    EXPECT_EQ(VARIANT_TRUE, enable);
    EXPECT_EQ(S_OK, control->get_Rate(&rate));
    EXPECT_EQ(1.0, rate);
}

TEST(UnregistrationTest, SucceedsWhenNothingIsRegistered) {
    const std::wstring path = BuiltModulePath();
    ASSERT_EQ(0u, RunRegsvr32(path, true));
    EXPECT_EQ(0u, RunRegsvr32(path, true));
}

} // namespace
