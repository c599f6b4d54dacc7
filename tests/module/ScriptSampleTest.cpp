// The VBScript sample run by the platform's own script host: it creates the filter by its
// registered name and drives it through IDispatch alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "module/ModuleFiles.h"
#include "support/ChildProcess.h"

namespace {

class ScriptSampleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_module.empty());
        ASSERT_EQ(0u, RunRegsvr32(m_module, false));
    }
    void TearDown() override { EXPECT_EQ(0u, RunRegsvr32(m_module, true)); }

    ChildRun RunSample(const std::wstring& arguments) {
        const std::wstring script = BuildDirPath(L"examples/DynRateCtrl.vbs");
        return RunChildProcess(L"cscript.exe //nologo \"" + script + L"\" " + arguments);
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

} // namespace
