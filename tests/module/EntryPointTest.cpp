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
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }
    LONG Refs() const { return m_refs; }

private:
    LONG m_refs = 1;
};

// The built module loaded into this process.
class ModuleEntryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_module.Ok()); }

    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, m_module.GetClassObject(clsid, IID_PPV_ARGS(&factory)));
        return factory;
    }

    LoadedModule m_module{BuiltModulePath()};
};

TEST_F(ModuleEntryTest, EveryServedClassIsCreatedThroughItsFactory) {
    for (const ServedClass& served : kServedClasses) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IClassFactory> factory = Factory(*served.clsid);
        ASSERT_NE(nullptr, factory);
        ComPtr<IUnknown> object;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *served.iid, &object));
        ASSERT_NE(nullptr, object);
    }
}

TEST_F(ModuleEntryTest, FilterFactoryMakesTheFilter) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, Factory(CLSID_QMVDynRateCtrl)->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QMVDynRateCtrl, clsid);
}

TEST_F(ModuleEntryTest, ClassObjectAnswersOnlyTheFactoryInterfaces) {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, m_module.GetClassObject(CLSID_DynRateAboutPage, IID_PPV_ARGS(&unknown)));
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(S_OK, unknown.As(&factory));

    void* object = kStale;
    EXPECT_EQ(E_NOINTERFACE,
              m_module.GetClassObject(CLSID_DynRateAboutPage, IID_IDispatch, &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(ModuleEntryTest, OtherClassesAreNotAvailable) {
    for (const CLSID* clsid : {&GUID_NULL, &CLSID_FilterGraph, &CLSID_VideoProcessorCategory}) {
        void* object = kStale;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  m_module.GetClassObject(*clsid, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
}

TEST_F(ModuleEntryTest, AggregationHandsOutTheInnerUnknownOnly) {
    for (const ServedClass& served : kServedClasses) {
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

TEST_F(ModuleEntryTest, CanUnloadOnlyWithoutObjectsAndServerLocks) {
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
    ComPtr<IClassFactory> factory = Factory(CLSID_QMVDynRateCtrl);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
    filter.Reset();
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());

    ASSERT_EQ(S_OK, Factory(CLSID_QMVDynRateCtrl)->LockServer(FALSE));
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

// A copy of the built module under its own name, so that this process loads it afresh.
class FreshModuleCopy {
public:
    FreshModuleCopy() {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_path =
            std::wstring(folder) + L"qmvfresh_" + std::to_wstring(GetCurrentProcessId()) + L".dll";
        m_copied = CopyFileW(BuiltModulePath().c_str(), m_path.c_str(), FALSE) != FALSE;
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

// Nothing but bookkeeping happens under the loader lock: the trace switch is read when the
// module is first used, so a switch set after the load still counts.
TEST(ModuleTraceSwitch, IsReadAtTheFirstClassObjectRequestNotAtLoad) {
    const wchar_t traceFile[] = L"c:\\QORLTrace.txt";
    DeleteFileW(traceFile);
    FreshModuleCopy copy;
    ASSERT_TRUE(copy.Copied());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0,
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
        ASSERT_EQ(S_OK, module.GetClassObject(CLSID_QMVDynRateCtrl, IID_PPV_ARGS(&factory)));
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
    EXPECT_NE(std::string::npos, text.find("CDynRateCtrl::CreateInstance")) << text;
}

} // namespace
