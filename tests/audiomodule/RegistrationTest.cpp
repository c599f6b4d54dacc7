// regsvr32 and regsvr32 /u of the built audio module, checked through the platform's COM,
// filter mapper and enumerators.
#include <windows.h>
#include <strmif.h>
#include <oleauto.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "audiomodule/AudioServedClasses.h"
#include "support/FilterListings.h"
#include "support/ModuleFiles.h"

using Microsoft::WRL::ComPtr;

namespace {

// Path relative to HKEY_CLASSES_ROOT, shared by the checks that expect the key and those that
// expect it gone.
std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + GuidText(clsid);
}

// The built audio module registered with regsvr32 for the test, and unregistered after it.
class RegisteredAudioModuleTest : public testing::Test {
protected:
    // The flag of RunRegsvr32 chooses the direction: false registers, true unregisters. An empty
    // path stops the test before regsvr32 runs.
    void SetUp() override {
        ASSERT_FALSE(m_path.empty());
        ASSERT_EQ(0u, RunRegsvr32(m_path, false));
    }
    void TearDown() override { EXPECT_EQ(0u, RunRegsvr32(m_path, true)); }

    const std::wstring m_path = BuiltAudioModulePath();
};

TEST_F(RegisteredAudioModuleTest, EveryClassIsAnInprocServerOfTheModuleAndIsCreated) {
    for (const AudioServedClass& served : kAudioServedClasses) {
        SCOPED_TRACE(testing::Message() << served.name);
        const std::wstring key = ClassKey(*served.clsid);
        EXPECT_EQ(served.name, ReadKeyText(HKEY_CLASSES_ROOT, key, nullptr));
        const std::wstring server = key + L"\\InprocServer32";
        // Compared without regard to case, because Windows paths may differ in case and still name
        // the same file.
        EXPECT_EQ(
            0, _wcsicmp(m_path.c_str(), ReadKeyText(HKEY_CLASSES_ROOT, server, nullptr).c_str()));
        // "Both" lets COM create the object directly in the caller's apartment, single-threaded or
        // multithreaded, without a proxy.
        EXPECT_EQ(L"Both", ReadKeyText(HKEY_CLASSES_ROOT, server, L"ThreadingModel"));
        ComPtr<IUnknown> object;
        // Creation through COM shows that the keys read above are enough to find and load the
        // module.
        EXPECT_EQ(S_OK, CoCreateInstance(*served.clsid, nullptr, CLSCTX_INPROC_SERVER, *served.iid,
                                         reinterpret_cast<void**>(object.GetAddressOf())));
    }
}

TEST_F(RegisteredAudioModuleTest, BothProgIdsNameTheFilterClass) {
    const CLSID& filter = *AudioFilterClass().clsid;
    for (const wchar_t* progId : kAudioProgIds) {
        SCOPED_TRACE(progId);
        CLSID found = {};
        ASSERT_EQ(S_OK, CLSIDFromProgID(progId, &found));
        EXPECT_EQ(filter, found);
        EXPECT_EQ(AudioFilterClass().name, ReadKeyText(HKEY_CLASSES_ROOT, progId, nullptr));
    }
    // CurVer leads from the version-independent name to the versioned one.
    EXPECT_EQ(kAudioProgIds[1], ReadKeyText(HKEY_CLASSES_ROOT,
                                            std::wstring(kAudioProgIds[0]) + L"\\CurVer", nullptr));
    LPOLESTR progId = nullptr;
    // The way back from the class gives the versioned name, in memory that the caller must free.
    ASSERT_EQ(S_OK, ProgIDFromCLSID(filter, &progId));
    EXPECT_STREQ(kAudioProgIds[1], progId);
    CoTaskMemFree(progId);
    EXPECT_EQ(
        kAudioProgIds[0],
        ReadKeyText(HKEY_CLASSES_ROOT, ClassKey(filter) + L"\\VersionIndependentProgID", nullptr));
}

// 0x200000: a tempo-changing filter is never one that intelligent connect should pick.
constexpr DWORD kFilterMerit = MERIT_DO_NOT_USE;

TEST_F(RegisteredAudioModuleTest, FilterMapperOffersTheFilterForAudioAtItsMeritOnly) {
    const CLSID& filter = *AudioFilterClass().clsid;
    EXPECT_EQ(1, MatchCount(filter, MEDIATYPE_Audio, kFilterMerit));
    // Together with the line above this pins the merit exactly: a floor of 0x200000 finds the
    // filter and a floor of 0x200001 does not.
    EXPECT_EQ(0, MatchCount(filter, MEDIATYPE_Audio, kFilterMerit + 1));
    // The merit floor is the one that matched for audio, so only the media type can keep the
    // filter out.
    EXPECT_EQ(0, MatchCount(filter, MEDIATYPE_Video, kFilterMerit));
}

TEST_F(RegisteredAudioModuleTest, FilterIsListedInTheGeneralCategoryAndNoMakerCategory) {
    const CLSID& filter = *AudioFilterClass().clsid;
    const std::vector<Listing> listings = ListingsOf(CLSID_LegacyAmFilterCategory, filter);
    // One entry exactly: a duplicate registration would fail here, and the assertion also guards
    // the access to the first element.
    ASSERT_EQ(1u, listings.size());
    EXPECT_EQ(AudioFilterClass().name, listings[0].friendlyName);
    // The maker's one category is for video processors.
    EXPECT_TRUE(ListingsOf(CLSID_VideoProcessorCategory, filter).empty());
}

// Removes the saved settings however the test ends.
struct AudioSettingsCleanup {
    // A destructor also runs when a failed assertion returns from the test early.
    ~AudioSettingsCleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, kAudioSettingsKey); }
};

// Saved settings with a subtree, as a user of the filter leaves them.
void PutSavedSettings() {
    // Creating the deepest key creates its parents as well. The extra level matters because a
    // plain key delete fails on a key that has subkeys, so the settings go only if the whole tree
    // is removed.
    HKEY deeper = nullptr;
    const std::wstring deeperPath = std::wstring(kAudioSettingsKey) + L"\\Sub";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, deeperPath.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &deeper, nullptr));
    const DWORD value = 7;
    RegSetValueExW(deeper, L"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
    RegCloseKey(deeper);
}

TEST(AudioUnregistrationTest, RemovesEveryRegistrationAndTheSavedSettings) {
    // Declared first, so it covers every early return below.
    const AudioSettingsCleanup cleanup;
    const std::wstring path = BuiltAudioModulePath();
    ASSERT_EQ(0u, RunRegsvr32(path, false));
    // Written between registering and unregistering, so the settings are certain to exist when the
    // removal runs.
    PutSavedSettings();
    ASSERT_EQ(0u, RunRegsvr32(path, true));

    const CLSID& filter = *AudioFilterClass().clsid;
    for (const AudioServedClass& served : kAudioServedClasses) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*served.clsid))) << served.name;
    }
    for (const wchar_t* progId : kAudioProgIds) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId)) << progId;
    }
    // The category and mapper entries are looked up separately from the class keys, since removing
    // the class keys alone would not show that these are gone.
    EXPECT_TRUE(ListingsOf(CLSID_LegacyAmFilterCategory, filter).empty());
    EXPECT_EQ(0, MatchCount(filter, MEDIATYPE_Audio, kFilterMerit));
    // With no other module of the library registered, the library's registration goes too.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_QMVDynRateCtrlLib)));
    // The interface key is what COM uses to find the proxy for this interface, and it was written
    // along with the library.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IQMVDynRateCtrl)));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kAudioSettingsKey));
}

TEST(AudioUnregistrationTest, SucceedsWhenNothingIsRegistered) {
    const std::wstring path = BuiltAudioModulePath();
    // The first run brings the machine to the unregistered state, whatever was there before; the
    // second is the case under test, with nothing left to remove.
    ASSERT_EQ(0u, RunRegsvr32(path, true));
    EXPECT_EQ(0u, RunRegsvr32(path, true));
}

} // namespace
