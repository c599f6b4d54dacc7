// regsvr32 and regsvr32 /u of each built DLL, checked through the platform's COM, filter
// mapper, enumerators and graph.
#include <windows.h>
#include <strmif.h>
#include <oleauto.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <memory>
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

// The length check has to come first: with a text shorter than the ending, the unsigned
// subtraction would wrap around to a huge position and compare would throw.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Looks up version 1.0 of the library for the neutral locale. A library that isn't registered
// gives an empty string, which is what the unregistration test expects.
std::wstring RegisteredTypeLibraryPath() {
    BSTR path = nullptr;
    if (FAILED(QueryPathOfRegTypeLib(LIBID_QMVDynRateCtrlLib, 1, 0, 0, &path))) {
        return std::wstring();
    }
    std::wstring text = path;
    SysFreeString(path);
    return text;
}

// The path is relative to HKEY_CLASSES_ROOT.
std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + GuidText(clsid);
}

// 0x200000: a filter that changes the rate is never one that intelligent connect should pick.
constexpr DWORD kFilterMerit = MERIT_DO_NOT_USE;

// The module of the row registered with regsvr32 for the test, and unregistered after it.
class RegisteredModuleTest : public testing::TestWithParam<const ModuleUnderTest*> {
protected:
    // The assertions are fatal so that a test body doesn't run against a module that isn't
    // registered. GoogleTest still calls TearDown after such a failure.
    void SetUp() override {
        ASSERT_FALSE(m_path.empty());
        ASSERT_EQ(0u, RunRegsvr32(m_path, false));
    }
    void TearDown() override { EXPECT_EQ(0u, RunRegsvr32(m_path, true)); }

    const ModuleUnderTest& Module() const { return *GetParam(); }
    const ServedClass& Filter() const { return FilterClass(Module()); }

    const std::wstring m_path = ModulePath(Module());
};

TEST_P(RegisteredModuleTest, EveryClassIsAnInprocServerOfTheModule) {
    for (const ServedClass& served : Module().classes) {
        SCOPED_TRACE(testing::Message() << served.name);
        const std::wstring key = ClassKey(*served.clsid);
        EXPECT_EQ(served.name, ReadKeyText(HKEY_CLASSES_ROOT, key, nullptr));
        const std::wstring server = key + L"\\InprocServer32";
        EXPECT_EQ(
            0, _wcsicmp(m_path.c_str(), ReadKeyText(HKEY_CLASSES_ROOT, server, nullptr).c_str()));
        EXPECT_EQ(L"Both", ReadKeyText(HKEY_CLASSES_ROOT, server, L"ThreadingModel"));
    }
}

TEST_P(RegisteredModuleTest, EveryClassIsCreatedThroughCom) {
    for (const ServedClass& served : Module().classes) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, CoCreateInstance(*served.clsid, nullptr, CLSCTX_INPROC_SERVER, *served.iid,
                                         reinterpret_cast<void**>(object.GetAddressOf())));
        EXPECT_NE(nullptr, object);
    }
}

// Script hosts find the class by either name; the class names the versioned one.
TEST_P(RegisteredModuleTest, BothProgIdsNameTheFilterClass) {
    const CLSID& filter = *Filter().clsid;
    const std::wstring clsid = GuidText(filter);
    const auto& progIds = Module().progIds;
    for (const wchar_t* progId : progIds) {
        SCOPED_TRACE(progId);
        CLSID found = {};
        ASSERT_EQ(S_OK, CLSIDFromProgID(progId, &found));
        EXPECT_EQ(filter, found);
        EXPECT_EQ(clsid,
                  ReadKeyText(HKEY_CLASSES_ROOT, std::wstring(progId) + L"\\CLSID", nullptr));
        EXPECT_EQ(Filter().name, ReadKeyText(HKEY_CLASSES_ROOT, progId, nullptr));
    }
    EXPECT_EQ(progIds[1],
              ReadKeyText(HKEY_CLASSES_ROOT, std::wstring(progIds[0]) + L"\\CurVer", nullptr));
    const std::wstring key = ClassKey(filter);
    EXPECT_EQ(progIds[1], ReadKeyText(HKEY_CLASSES_ROOT, key + L"\\ProgID", nullptr));
    EXPECT_EQ(progIds[0],
              ReadKeyText(HKEY_CLASSES_ROOT, key + L"\\VersionIndependentProgID", nullptr));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(filter, &progId));
    EXPECT_STREQ(progIds[1], progId);
    CoTaskMemFree(progId);
}

TEST_P(RegisteredModuleTest, TypeLibraryIsRegisteredAtTheModule) {
    EXPECT_EQ(0, _wcsicmp(m_path.c_str(), RegisteredTypeLibraryPath().c_str()));
    const std::wstring interfaceKey = L"Interface\\" + GuidText(IID_IQMVDynRateCtrl) + L"\\TypeLib";
    EXPECT_EQ(GuidText(LIBID_QMVDynRateCtrlLib),
              ReadKeyText(HKEY_CLASSES_ROOT, interfaceKey, nullptr));
}

TEST_P(RegisteredModuleTest, FilterIsListedInTheGeneralCategoryUnderItsClassId) {
    const std::vector<Listing> listings = ListingsOf(CLSID_LegacyAmFilterCategory, *Filter().clsid);
    ASSERT_EQ(1u, listings.size());
    EXPECT_TRUE(EndsWith(listings[0].displayName, L"\\" + GuidText(*Filter().clsid)))
        << listings[0].displayName;
    EXPECT_EQ(Filter().name, listings[0].friendlyName);
}

// The maker's one category is for video processors: the video filter is listed there under
// its class id string, the audio filter is not.
TEST_P(RegisteredModuleTest, FilterIsListedInTheMakersCategoryOnlyWhenItProcessesVideo) {
    const std::vector<Listing> listings = ListingsOf(CLSID_VideoProcessorCategory, *Filter().clsid);
    ASSERT_EQ(Module().inMakerCategory ? 1u : 0u, listings.size());
    if (!Module().inMakerCategory) {
        return;
    }
    EXPECT_TRUE(EndsWith(listings[0].displayName, L"\\" + GuidText(*Filter().clsid)))
        << listings[0].displayName;
    EXPECT_EQ(Filter().name, listings[0].friendlyName);

    const std::vector<Listing> categories =
        ListingsOf(CLSID_ActiveMovieCategories, CLSID_VideoProcessorCategory);
    ASSERT_EQ(1u, categories.size());
    EXPECT_EQ(L"DERA Video Processors", categories[0].friendlyName);
    EXPECT_EQ(0x200000u, categories[0].merit);
}

TEST_P(RegisteredModuleTest, FilterMapperOffersTheFilterForItsMediaAtItsMeritOnly) {
    const CLSID& filter = *Filter().clsid;
    EXPECT_EQ(1, MatchCount(filter, *Module().mediaType, kFilterMerit));
    EXPECT_EQ(0, MatchCount(filter, *Module().mediaType, kFilterMerit + 1));
    EXPECT_EQ(0, MatchCount(filter, *Module().otherMediaType, kFilterMerit));
}

// Whether the graph holds a filter of the class.
bool GraphHolds(IGraphBuilder* graph, REFCLSID clsid) {
    // Compares class ids and not names, since a filter can be added to a graph under any name.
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

TEST_P(RegisteredModuleTest, RenderingAFileDoesNotInsertTheFilter) {
    for (const wchar_t* clip : Module().renderedClips) {
        if (clip == nullptr) {
            continue;
        }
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

INSTANTIATE_TEST_SUITE_P(EveryModule, RegisteredModuleTest, testing::ValuesIn(kModulesUnderTest),
                         ModuleTestName);

// A filter's rate control, created through the loaded module without COM's registry.
ComPtr<IQMVDynRateCtrl> CreateRateControl(const LoadedModule& module, REFCLSID filter) {
    ComPtr<IClassFactory> factory;
    ComPtr<IQMVDynRateCtrl> control;
    if (SUCCEEDED(module.GetClassObject(filter, IID_PPV_ARGS(&factory)))) {
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&control));
    }
    return control;
}

// Saves non-default settings through a filter and puts a subtree below the settings key.
void SaveNonDefaultSettings(const LoadedModule& module, const ModuleUnderTest& row) {
    ComPtr<IQMVDynRateCtrl> control = CreateRateControl(module, *FilterClass(row).clsid);
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(S_OK, control->put_Rate(2.5));
    ASSERT_EQ(S_OK, control->put_Enable(VARIANT_FALSE));
    ComPtr<IQMMCommon> common;
    ASSERT_EQ(S_OK, control.As(&common));
    ASSERT_EQ(S_OK, common->CommitSettings());

    HKEY deeper = nullptr;
    const std::wstring deeperPath = std::wstring(row.settingsKey) + L"\\Sub\\Deeper";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, deeperPath.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &deeper, nullptr));
    const DWORD value = 7;
    RegSetValueExW(deeper, L"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
    RegCloseKey(deeper);
}

// Removes the saved settings however the test ends, so that other tests in this prefix
// start from the defaults.
class SettingsCleanup {
public:
    explicit SettingsCleanup(const wchar_t* key) : m_key(key) {}
    ~SettingsCleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, m_key); }
    SettingsCleanup(const SettingsCleanup&) = delete;
    SettingsCleanup& operator=(const SettingsCleanup&) = delete;

private:
    const wchar_t* m_key;
};

using UnregistrationTest = testing::TestWithParam<const ModuleUnderTest*>;

TEST_P(UnregistrationTest, RemovesEveryRegistrationAndTheSavedSettings) {
    const ModuleUnderTest& row = *GetParam();
    const CLSID& filter = *FilterClass(row).clsid;
    const SettingsCleanup cleanup(row.settingsKey);
    const std::wstring path = ModulePath(row);
    const LoadedModule module(path);
    ASSERT_TRUE(module.Ok());
    ASSERT_EQ(0u, RunRegsvr32(path, false));
    SaveNonDefaultSettings(module, row);
    ComPtr<IQMVDynRateCtrl> loaded = CreateRateControl(module, filter);
    ASSERT_NE(nullptr, loaded);
    double rate = 0.0;
    ASSERT_EQ(S_OK, loaded->get_Rate(&rate));
    ASSERT_EQ(2.5, rate); // the saved settings are what a new filter starts from
    loaded.Reset();

    ASSERT_EQ(0u, RunRegsvr32(path, true));

    for (const ServedClass& served : row.classes) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*served.clsid))) << served.name;
    }
    EXPECT_TRUE(ListingsOf(CLSID_LegacyAmFilterCategory, filter).empty());
    EXPECT_TRUE(ListingsOf(CLSID_VideoProcessorCategory, filter).empty());
    EXPECT_EQ(0, MatchCount(filter, *row.mediaType, kFilterMerit));
    // With no other module of the library registered, the library's registration goes too.
    EXPECT_EQ(L"", RegisteredTypeLibraryPath());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_QMVDynRateCtrlLib)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IQMVDynRateCtrl)));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, row.settingsKey));
    for (const wchar_t* progId : row.progIds) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId)) << progId;
    }

    ComPtr<IQMVDynRateCtrl> control = CreateRateControl(module, filter);
    ASSERT_NE(nullptr, control);
    VARIANT_BOOL enable = VARIANT_FALSE;
    EXPECT_EQ(S_OK, control->get_Enable(&enable));
    EXPECT_EQ(VARIANT_TRUE, enable);
    EXPECT_EQ(S_OK, control->get_Rate(&rate));
    EXPECT_EQ(1.0, rate);
}

TEST_P(UnregistrationTest, SucceedsWhenNothingIsRegistered) {
    const std::wstring path = ModulePath(*GetParam());
    ASSERT_EQ(0u, RunRegsvr32(path, true));
    EXPECT_EQ(0u, RunRegsvr32(path, true));
}

INSTANTIATE_TEST_SUITE_P(EveryModule, UnregistrationTest, testing::ValuesIn(kModulesUnderTest),
                         ModuleTestName);

// Another filter of the family, listed in the maker's category through the platform's mapper
// for as long as the object lives; the category goes with the last of them.
class OtherListedFilter {
public:
    OtherListedFilter() {
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&m_mapper)));
        if (m_mapper == nullptr) {
            return;
        }
        REGFILTER2 description = {};
        description.dwVersion = 1;
        description.dwMerit = MERIT_DO_NOT_USE;
        const std::wstring instance = GuidText(kClsid);
        EXPECT_EQ(S_OK, m_mapper->RegisterFilter(kClsid, L"Other filter of the family", nullptr,
                                                 &CLSID_VideoProcessorCategory, instance.c_str(),
                                                 &description));
    }
    ~OtherListedFilter() {
        if (m_mapper != nullptr) {
            m_mapper->UnregisterFilter(&CLSID_VideoProcessorCategory, nullptr, kClsid);
        }
        RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(CLSID_VideoProcessorCategory).c_str());
        const std::wstring listing = ClassKey(CLSID_ActiveMovieCategories) + L"\\Instance\\" +
                                     GuidText(CLSID_VideoProcessorCategory);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, listing.c_str());
    }
    OtherListedFilter(const OtherListedFilter&) = delete;
    OtherListedFilter& operator=(const OtherListedFilter&) = delete;

    static constexpr CLSID kClsid = {
        0x5b1f0c2e, 0x7a43, 0x4d1e, {0x9c, 0x61, 0x2f, 0x0a, 0x8e, 0x37, 0xd4, 0x95}};

private:
    ComPtr<IFilterMapper2> m_mapper;
};

// The maker's category leaves with its last filter, and stays, listed with its name, while
// another filter of the family is still in it. Only the video module lists a filter there.
TEST(VideoModuleUnregistrationTest, RemovesTheMakersCategoryWithItsLastFilter) {
    const std::wstring path = ModulePath(kDynRateModuleUnderTest);
    const CLSID& filter = *FilterClass(kDynRateModuleUnderTest).clsid;
    for (const bool otherFilterListed : {false, true}) {
        SCOPED_TRACE(otherFilterListed ? "another filter listed" : "no other filter");
        ASSERT_EQ(0u, RunRegsvr32(path, false));
        std::unique_ptr<OtherListedFilter> other;
        if (otherFilterListed) {
            other = std::make_unique<OtherListedFilter>();
        }
        ASSERT_EQ(0u, RunRegsvr32(path, true));

        EXPECT_TRUE(ListingsOf(CLSID_VideoProcessorCategory, filter).empty());
        EXPECT_EQ(otherFilterListed,
                  KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_VideoProcessorCategory)));
        const std::vector<Listing> categories =
            ListingsOf(CLSID_ActiveMovieCategories, CLSID_VideoProcessorCategory);
        ASSERT_EQ(otherFilterListed ? 1u : 0u, categories.size());
        if (otherFilterListed) {
            EXPECT_EQ(L"DERA Video Processors", categories[0].friendlyName);
            EXPECT_EQ(1u,
                      ListingsOf(CLSID_VideoProcessorCategory, OtherListedFilter::kClsid).size());
        }
    }
}

} // namespace
