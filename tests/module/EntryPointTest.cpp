// Each DLL of the project loaded into the test: its class objects, aggregation, its unload
// answer and its trace switch.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

#include "module/ServedClasses.h"
#include "support/ModuleFiles.h"

using Microsoft::WRL::ComPtr;

namespace {

// Stands for a pointer the call must overwrite.
void* const kStale = reinterpret_cast<void*>(static_cast<INT_PTR>(0x1234));

// An outer object that keeps its own count and hands out only its own IUnknown.
class CountingOuter : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // Refusing the rest means an interface of the inner object can't be reached by asking
        // through the outer one.
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    // Reaching zero deletes nothing, because the object lives on the test's stack. The count
    // starts at 1 for the test's own hold.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }
    LONG Refs() const { return m_refs; }

private:
    LONG m_refs = 1;
};

// The module of the row loaded into this process.
class ModuleEntryTest : public testing::TestWithParam<const ModuleUnderTest*> {
protected:
    // A fatal failure here makes gtest skip the test body, which would otherwise call through
    // missing entry points.
    void SetUp() override { ASSERT_TRUE(m_module.Ok()); }

    const ModuleUnderTest& Module() const { return *GetParam(); }
    const CLSID& Filter() const { return *FilterClass(Module()).clsid; }

    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        // ASSERT can't be used in a function that returns a value, so a failure is recorded and a
        // null factory goes back to the caller.
        EXPECT_EQ(S_OK, m_module.GetClassObject(clsid, IID_PPV_ARGS(&factory)));
        return factory;
    }

    LoadedModule m_module{ModulePath(Module())};
};

TEST_P(ModuleEntryTest, EveryServedClassIsCreatedThroughItsFactory) {
    for (const ServedClass& served : Module().classes) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IClassFactory> factory = Factory(*served.clsid);
        ASSERT_NE(nullptr, factory);
        ComPtr<IUnknown> object;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *served.iid, &object));
        ASSERT_NE(nullptr, object);
    }
}

TEST_P(ModuleEntryTest, FilterFactoryMakesTheFilterWithTheRateInterface) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, Factory(Filter())->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(Filter(), clsid);
    ComPtr<IQMVDynRateCtrl> rate;
    ASSERT_EQ(S_OK, filter.As(&rate));
    EXPECT_EQ(S_OK, rate->put_Rate(2.0));
    EXPECT_EQ(S_FALSE, rate->put_Rate(20.0));
    ComPtr<IQMMCommon> common;
    EXPECT_EQ(S_OK, filter.As(&common));
}

TEST_P(ModuleEntryTest, ClassObjectAnswersOnlyTheFactoryInterfaces) {
    for (const ServedClass& served : Module().classes) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(S_OK, m_module.GetClassObject(*served.clsid, IID_PPV_ARGS(&unknown)));
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, unknown.As(&factory));

        void* object = kStale;
        EXPECT_EQ(E_NOINTERFACE, m_module.GetClassObject(*served.clsid, IID_IDispatch, &object));
        EXPECT_EQ(nullptr, object);
    }
}

// The other modules' classes and anything else belong to other servers.
TEST_P(ModuleEntryTest, OtherClassesAreNotAvailable) {
    for (const CLSID* clsid : {&GUID_NULL, &CLSID_FilterGraph, &CLSID_VideoProcessorCategory}) {
        void* object = kStale;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  m_module.GetClassObject(*clsid, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
    for (const ModuleUnderTest* other : kModulesUnderTest) {
        if (other == GetParam()) {
            continue;
        }
        for (const ServedClass& served : other->classes) {
            SCOPED_TRACE(testing::Message() << served.name);
            void* object = kStale;
            EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                      m_module.GetClassObject(*served.clsid, IID_IClassFactory, &object));
            EXPECT_EQ(nullptr, object);
        }
    }
}

TEST_P(ModuleEntryTest, AggregationHandsOutTheInnerUnknownOnly) {
    for (const ServedClass& served : Module().classes) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IClassFactory> factory = Factory(*served.clsid);
        ASSERT_NE(nullptr, factory);
        CountingOuter outer;
        void* object = kStale;
        EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(&outer, *served.iid, &object));
        EXPECT_EQ(nullptr, object);

        IUnknown* inner = nullptr;
        ASSERT_EQ(S_OK,
                  factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
        ASSERT_NE(nullptr, inner);
        IUnknown* delegating = nullptr;
        ASSERT_EQ(S_OK, inner->QueryInterface(*served.iid, reinterpret_cast<void**>(&delegating)));
        // The interface belongs to the outer object: its references and identity are the outer's.
        EXPECT_EQ(2, outer.Refs());
        ComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, delegating->QueryInterface(IID_PPV_ARGS(&identity)));
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.Get());
        identity.Reset();
        delegating->Release();
        EXPECT_EQ(1, outer.Refs());
        EXPECT_EQ(0u, inner->Release());
    }
}

TEST_P(ModuleEntryTest, CanUnloadOnlyWithoutObjectsAndServerLocks) {
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
    ComPtr<IClassFactory> factory = Factory(Filter());
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
    filter.Reset();
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());

    ASSERT_EQ(S_OK, Factory(Filter())->LockServer(FALSE));
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleEntryTest, testing::ValuesIn(kModulesUnderTest),
                         ModuleTestName);

// A copy of the module under its own name, so that this process loads it afresh.
class FreshModuleCopy {
public:
    explicit FreshModuleCopy(const ModuleUnderTest& module) {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_path =
            std::wstring(folder) + L"qmvfresh_" + std::to_wstring(GetCurrentProcessId()) + L".dll";
        m_copied = CopyFileW(ModulePath(module).c_str(), m_path.c_str(), FALSE) != FALSE;
    }
    ~FreshModuleCopy() { DeleteFileW(m_path.c_str()); }
    FreshModuleCopy(const FreshModuleCopy&) = delete;
    FreshModuleCopy& operator=(const FreshModuleCopy&) = delete;

    bool Copied() const { return m_copied; }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    bool m_copied = false;
};

using ModuleTraceSwitch = testing::TestWithParam<const ModuleUnderTest*>;

// Nothing but bookkeeping happens under the loader lock: the trace switch is read when the
// module is first used, so a switch set after the load still counts.
TEST_P(ModuleTraceSwitch, IsReadAtTheFirstClassObjectRequestNotAtLoad) {
    const ModuleUnderTest& row = *GetParam();
    const wchar_t traceFile[] = L"c:\\QORLTrace.txt";
    DeleteFileW(traceFile);
    FreshModuleCopy copy(row);
    ASSERT_TRUE(copy.Copied());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, row.settingsKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegDeleteValueW(key, L"TraceFlags");
    {
        const LoadedModule module(copy.Path());
        ASSERT_TRUE(module.Ok());
        const DWORD fileTracing = 8 | 1; // switched on, to the trace file
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, L"TraceFlags", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&fileTracing), sizeof(fileTracing)));
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, module.GetClassObject(*FilterClass(row).clsid, IID_PPV_ARGS(&factory)));
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
        filter.Reset();
        factory.Reset();
        EXPECT_EQ(S_OK, module.CanUnloadNow()); // writes what was traced
    }
    RegDeleteValueW(key, L"TraceFlags");
    RegCloseKey(key);
    const std::string text = ReadFileBytes(traceFile);
    DeleteFileW(traceFile);
    EXPECT_NE(std::string::npos, text.find(row.creationTrace)) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleTraceSwitch, testing::ValuesIn(kModulesUnderTest),
                         ModuleTestName);

} // namespace
