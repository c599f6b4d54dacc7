// The VBScript sample run by the platform's own script host: it creates the filter by its
// registered name and drives it through IDispatch alone.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/ModuleFiles.h"

namespace {

class ScriptSampleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_module.empty());
        ASSERT_EQ(0u, RunRegsvr32(m_module, false));
    }
    void TearDown() override { EXPECT_EQ(0u, RunRegsvr32(m_module, true)); }

    ChildRun RunSample(const std::wstring& arguments, const std::wstring& host = L"cscript.exe") {
        const std::wstring script = BuildDirPath(L"examples/DynRateCtrl.vbs");
        return RunChildProcess(L"\"" + host + L"\" //nologo \"" + script + L"\" " + arguments);
    }

    const std::wstring m_module = BuiltModulePath();
};

TEST_F(ScriptSampleTest, SetsAndReadsBackTheSettingsByName) {
    const ChildRun run = RunSample(L"2.5");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
    for (const char* line :
         {"Rate=2.5", "Enable=True", "RateAfterOutOfRange=2.5", "RateAfterReset=1",
          "FilterName=QORL Video Dynamic Rate Control Filter", "FilterState=0", "Pins=1,1",
          "RateAfterImport=2.5"}) {
        EXPECT_NE(std::string::npos, run.out.find(line)) << line << " in\n" << run.out;
    }
}

// The sample checks what it reads back: a rate the filter refuses makes it fail.
TEST_F(ScriptSampleTest, ReportsARefusedRateThroughItsExitCode) {
    const ChildRun run = RunSample(L"20");
    ASSERT_TRUE(run.started);
    EXPECT_NE(0u, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("Rate=20")) << run.out;
}

// A script host of one bitness finds only the registration of the build of that bitness.
struct UnregisteredHostCase {
    const char* name;
    bool registered;   // this build registered while the script runs
    bool otherBitness; // run by the host of the other bitness
};

class ScriptSampleHostTest : public ScriptSampleTest,
                             public testing::WithParamInterface<UnregisteredHostCase> {};

// The host of this process's bitness, and the other one (a 32-bit process reaches the
// 64-bit folder through "sysnative").
std::wstring HostPath(bool otherBitness) {
    constexpr bool is64Bit = sizeof(void*) == 8;
    const wchar_t* folder = L"system32";
    if (otherBitness) {
        folder = is64Bit ? L"syswow64" : L"sysnative";
    }
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\" + folder + L"\\cscript.exe";
}

// The sample stops at CreateObject with the reason and the fix for that host, instead of
// running on with no object.
TEST_P(ScriptSampleHostTest, FailsWithAMessageWhenTheClassIsNotRegisteredForTheHost) {
    const UnregisteredHostCase& test = GetParam();
    if (!test.registered) {
        ASSERT_EQ(0u, RunRegsvr32(m_module, true));
    }
    const bool host64Bit = (sizeof(void*) == 8) != test.otherBitness;
    const ChildRun run = RunSample(L"2.5", HostPath(test.otherBitness));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(10u, run.exitCode) << run.out << run.err;
    const std::string bits = host64Bit ? "64" : "32";
    const std::string otherHost =
        host64Bit ? "%SystemRoot%\\SysWOW64\\cscript.exe" : "%SystemRoot%\\System32\\cscript.exe";
    const std::string expected[] = {"cannot create QMVDynRateCtrl.DynRateCtrl",
                                    "This " + bits + "-bit script host needs the " + bits +
                                        "-bit build registered",
                                    "regsvr32 QMVDynRateCtrl.dll", otherHost};
    for (const std::string& text : expected) {
        EXPECT_NE(std::string::npos, run.out.find(text)) << text << " in\n" << run.out;
    }
    EXPECT_EQ(std::string::npos, run.out.find("Rate=")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ScriptSampleHostTest,
    testing::Values(UnregisteredHostCase{"UnregisteredThisBitness", false, false},
                    UnregisteredHostCase{"RegisteredForTheOtherBitnessOnly", true, true}),
    [](const testing::TestParamInfo<UnregisteredHostCase>& testCase) {
        return testCase.param.name;
    });

} // namespace
