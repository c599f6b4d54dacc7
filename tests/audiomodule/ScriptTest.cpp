// The platform's script host creates the audio filter by its script name and drives it
// through IDispatch alone.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "audiomodule/AudioScript.h"
#include "support/ModuleFiles.h"

namespace {

// The script finds the filter by its registered name, so the module is registered before each test
// and unregistered after it.
class AudioScriptTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0u, RunRegsvr32(m_module, false)); }
    void TearDown() override { EXPECT_EQ(0u, RunRegsvr32(m_module, true)); }

    const std::wstring m_module = BuiltAudioModulePath();
};

TEST_F(AudioScriptTest, CreatesTheFilterByNameAndReadsBackWhatItSet) {
    const ChildRun run = RunAudioScript(L"1.5");
    // Checked apart from the exit code, which means nothing if the script host never started.
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
    for (const char* line :
         {"Rate=1.5", "Enable=True", "FilterName=QORL Audio Tempo Filter", "Pins=1,1"}) {
        // Each line is searched for on its own, so their order and any other output do not matter.
        EXPECT_NE(std::string::npos, run.out.find(line)) << line << " in\n" << run.out;
    }
}

TEST(AudioScriptUnregisteredTest, FailsWithTheFixWhenTheFilterIsNotRegistered) {
    // Unregistering succeeds even when nothing is registered, so this sets the starting state
    // whatever ran before.
    ASSERT_EQ(0u, RunRegsvr32(BuiltAudioModulePath(), true));
    const ChildRun run = RunAudioScript(L"1.5");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(10u, run.exitCode) << run.out << run.err;
    // The output has to tell the user which command registers the filter.
    EXPECT_NE(std::string::npos, run.out.find("regsvr32 QMAAudioTempo.dll")) << run.out;
}

} // namespace
