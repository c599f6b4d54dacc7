// QMAAudioTempo.dll loaded into the test: its class objects and its unload answer.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "audiomodule/AudioServedClasses.h"
#include "support/ModuleFiles.h"

using Microsoft::WRL::ComPtr;

namespace {

// Stands for a pointer the call must overwrite.
void* const kStale = reinterpret_cast<void*>(static_cast<INT_PTR>(0x1234));

// Loads the module directly and asks it for class objects, so no test here depends on what is
// registered.
class AudioModuleEntryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_module.Ok()); }

    // Answers null after a recorded failure, so a caller that goes on to use the factory should
    // check it first.
    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, m_module.GetClassObject(clsid, IID_PPV_ARGS(&factory)));
        return factory;
    }

    LoadedModule m_module{BuiltAudioModulePath()};
};

TEST_F(AudioModuleEntryTest, EveryServedClassIsCreatedThroughItsFactory) {
    for (const AudioServedClass& served : kAudioServedClasses) {
        SCOPED_TRACE(testing::Message() << served.name);
        ComPtr<IClassFactory> factory = Factory(*served.clsid);
        ASSERT_NE(nullptr, factory);
        ComPtr<IUnknown> object;
        // Each class is asked for its own interface from the table, a filter or a property page,
        // so a class wired to the wrong object fails here.
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *served.iid, &object));
        ASSERT_NE(nullptr, object);
    }
}

TEST_F(AudioModuleEntryTest, FilterFactoryMakesTheAudioFilterWithTheRateInterface) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, Factory(CLSID_QMAAudioTempo)->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QMAAudioTempo, clsid);
    ComPtr<IQMVDynRateCtrl> rate;
    ASSERT_EQ(S_OK, filter.As(&rate));
    EXPECT_EQ(S_OK, rate->put_Rate(2.0));
    // 20 is above the 10x limit that the rate page states. The refusal is S_FALSE, which SUCCEEDED
    // would accept, so the exact code is compared.
    EXPECT_EQ(S_FALSE, rate->put_Rate(20.0));
    ComPtr<IQMMCommon> common;
    EXPECT_EQ(S_OK, filter.As(&common));
}

// The video module's classes and anything else belong to other servers.
TEST_F(AudioModuleEntryTest, OtherClassesAreNotAvailable) {
    for (const CLSID* clsid : {&GUID_NULL, &CLSID_QMVDynRateCtrl, &CLSID_DynRateCtrlPropertyPage,
                               &CLSID_DynRateAboutPage, &CLSID_FilterGraph}) {
        // Starts non-null to show that a refused request also clears the output pointer.
        void* object = kStale;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  m_module.GetClassObject(*clsid, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
}

TEST_F(AudioModuleEntryTest, CanUnloadOnlyWithoutObjectsAndServerLocks) {
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
    ComPtr<IClassFactory> factory = Factory(CLSID_QMAAudioTempo);
    ASSERT_NE(nullptr, factory);
    // The class object alone is enough to keep the module loaded.
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    // The factory is gone, but the filter and the server lock both remain.
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
    filter.Reset();
    // Now only the server lock holds the module.
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());

    // The lock is undone through a different factory from the one that took it, so the count has
    // to belong to the module. The temporary factory is released at the end of this statement,
    // before the next check.
    ASSERT_EQ(S_OK, Factory(CLSID_QMAAudioTempo)->LockServer(FALSE));
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

} // namespace
