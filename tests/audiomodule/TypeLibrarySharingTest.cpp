// Both modules embed the same type library. Whichever of them is unregistered first, the
// library's registration stays valid for the one still registered: it loads from its
// registered path, and the remaining filter's dispatch works across apartments and from a
// script.
#include <windows.h>
#include <oleauto.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

#include "audiomodule/ApartmentProxy.h"
#include "audiomodule/AudioScript.h"
#include "common/Guids.h"
#include "support/ChildProcess.h"
#include "support/ModuleFiles.h"

using Microsoft::WRL::ComPtr;

namespace {

// Picks one of the two modules; the helpers below turn it into a path, a filter class and a
// script.
enum class Module { Video, Audio };

std::wstring PathOf(Module module) {
    return module == Module::Video ? BuiltModulePath() : BuiltAudioModulePath();
}

const CLSID& FilterOf(Module module) {
    return module == Module::Video ? CLSID_QMVDynRateCtrl : CLSID_QMAAudioTempo;
}

// Each module's script sets a rate by name and prints it back.
ChildRun RunScriptOf(Module module) {
    if (module == Module::Audio) {
        return RunAudioScript(L"1.5");
    }
    const std::wstring script = BuildDirPath(L"examples/DynRateCtrl.vbs");
    return RunChildProcess(L"cscript.exe //nologo \"" + script + L"\" 1.5");
}

// Asks for version 1.0 of the library in the neutral locale. Without a registration the answer is
// empty, which matches no module path, so the comparisons fail cleanly. The BSTR belongs to the
// caller and is freed after the copy.
std::wstring RegisteredTypeLibraryPath() {
    BSTR path = nullptr;
    if (FAILED(QueryPathOfRegTypeLib(LIBID_QMVDynRateCtrlLib, 1, 0, 0, &path))) {
        return std::wstring();
    }
    std::wstring text = path;
    SysFreeString(path);
    return text;
}

bool TypeLibraryKeyExists() {
    return KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_QMVDynRateCtrlLib));
}

// A case must name both modules in each pair: first and second differ, and so do removed and
// remaining.
struct SharingCase {
    const char* name;
    Module first;     // registered first
    Module second;    // registered second: the library's registration then points at it
    Module removed;   // unregistered while the other stays
    Module remaining; // still registered
};

class TypeLibrarySharingTest : public testing::TestWithParam<SharingCase> {
protected:
    // Results are ignored, since a test that ran to its end has already unregistered both modules.
    // This cleans up after one that stopped at an assertion.
    void TearDown() override {
        RunRegsvr32(BuiltModulePath(), true);
        RunRegsvr32(BuiltAudioModulePath(), true);
    }
};

TEST_P(TypeLibrarySharingTest, LibraryStaysRegisteredAtTheModuleStillRegistered) {
    const SharingCase& test = GetParam();
    ASSERT_EQ(0u, RunRegsvr32(PathOf(test.first), false));
    ASSERT_EQ(0u, RunRegsvr32(PathOf(test.second), false));
    // The later registration takes over the library's path. The removal steps below start from
    // this state, so the test stops if it does not hold.
    ASSERT_EQ(0, _wcsicmp(PathOf(test.second).c_str(), RegisteredTypeLibraryPath().c_str()));
    ASSERT_EQ(0u, RunRegsvr32(PathOf(test.removed), true));

    const std::wstring remainingPath = PathOf(test.remaining);
    // When the removed module was registered first, the path already names the other and only has
    // to survive. When it was registered second, as in VideoAudioThenAudioGoes, the path named the
    // audio module and must now lead back to the video module.
    EXPECT_EQ(0, _wcsicmp(remainingPath.c_str(), RegisteredTypeLibraryPath().c_str()))
        << RegisteredTypeLibraryPath().c_str();
    ComPtr<ITypeLib> library;
    // Loads the library from the registered path, so a path to a file without the library fails
    // even if its text is right.
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_QMVDynRateCtrlLib, 1, 0, 0, &library));
    ComPtr<ITypeInfo> rateInfo;
    EXPECT_EQ(S_OK, library->GetTypeInfoOfGuid(IID_IQMVDynRateCtrl, &rateInfo));
    // The marshaler follows this value from the interface to its library, so it must survive the
    // removal too.
    EXPECT_EQ(GuidText(LIBID_QMVDynRateCtrlLib),
              ReadKeyText(HKEY_CLASSES_ROOT,
                          L"Interface\\" + GuidText(IID_IQMVDynRateCtrl) + L"\\TypeLib", nullptr));

    // Creates the remaining filter through COM and calls it from another apartment. The rate 2.5
    // has an exact binary form, so it can be compared for equality after the round trip.
    const ProxiedRate proxied = PutRateThroughProxy(FilterOf(test.remaining), 2.5);
    EXPECT_EQ(S_OK, proxied.hr);
    EXPECT_EQ(2.5, proxied.rate);
    EXPECT_EQ(2.5, proxied.dispatchRate);

    // The script runs in its own process, so nothing already loaded by this test can stand in for
    // a missing registration.
    const ChildRun run = RunScriptOf(test.remaining);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Rate=1.5")) << run.out;

    // The last module out takes the library's registration with it.
    ASSERT_EQ(0u, RunRegsvr32(remainingPath, true));
    EXPECT_FALSE(TypeLibraryKeyExists());
}

// Both registration orders, each with either module removed first, which makes four cases.
INSTANTIATE_TEST_SUITE_P(Orders, TypeLibrarySharingTest,
                         testing::Values(SharingCase{"VideoAudioThenVideoGoes", Module::Video,
                                                     Module::Audio, Module::Video, Module::Audio},
                                         SharingCase{"VideoAudioThenAudioGoes", Module::Video,
                                                     Module::Audio, Module::Audio, Module::Video},
                                         SharingCase{"AudioVideoThenAudioGoes", Module::Audio,
                                                     Module::Video, Module::Audio, Module::Video},
                                         SharingCase{"AudioVideoThenVideoGoes", Module::Audio,
                                                     Module::Video, Module::Video, Module::Audio}),
                         [](const testing::TestParamInfo<SharingCase>& testCase) {
                             // These names become part of the test names, so they must be unique
                             // and use only letters, digits and underscores.
                             return testCase.param.name;
                         });

// Registering the second module leaves the first one's filter working through the library.
TEST(TypeLibraryRegistrationTest, RegisteringOneModuleKeepsTheOtherFilterWorking) {
    for (const Module first : {Module::Video, Module::Audio}) {
        const Module second = first == Module::Video ? Module::Audio : Module::Video;
        SCOPED_TRACE(first == Module::Video ? "video first" : "audio first");
        ASSERT_EQ(0u, RunRegsvr32(PathOf(first), false));
        ASSERT_EQ(0u, RunRegsvr32(PathOf(second), false));
        // The first filter is used while the library's registration is the one the second module
        // wrote, so its proxy depends on the other module's copy.
        const ProxiedRate proxied = PutRateThroughProxy(FilterOf(first), 0.5);
        EXPECT_EQ(S_OK, proxied.hr);
        EXPECT_EQ(0.5, proxied.rate);
        // Both modules are removed before the next round, which would otherwise start with a
        // library already registered.
        EXPECT_EQ(0u, RunRegsvr32(PathOf(second), true));
        EXPECT_EQ(0u, RunRegsvr32(PathOf(first), true));
    }
}

} // namespace
