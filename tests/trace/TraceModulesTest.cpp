#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TraceTestFiles.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"
#include "diag/TraceWriter.h"

namespace {

constexpr DWORD kFileTracing = TRACE_ENABLED | TRACE_TO_FILE;
constexpr char kSettingsKey[] = "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl";
constexpr wchar_t kChildSwitch[] = L"QMV_TRACE_CHILD";

class TraceModules : public testing::Test {
protected:
    // Sets the flags of the program's own module only. A loaded copy has separate flags, so the
    // tests call SetFlags on each copy.
    ScopedTraceState m_state{kFileTracing};
};

TEST_F(TraceModules, TwoModulesOfOneProcessShareOneWriterAndOneFile) {
    // The names must differ, since Windows hands back the module already loaded when the same path
    // is loaded twice.
    TraceModuleCopy first(L"qmvtrace_first.dll");
    TraceModuleCopy second(L"qmvtrace_second.dll");
    ASSERT_TRUE(first.Loaded());
    ASSERT_TRUE(second.Loaded());
    first.SetFlags(kFileTracing);
    second.SetFlags(kFileTracing);

    first.Print("\nfirst module\n");
    second.Print("\nsecond module\n");
    TracePrint("\nprogram module\n");
    TraceWriter* writer = static_cast<TraceWriter*>(first.Writer());
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(second.Writer(), writer);
    EXPECT_EQ(GetModuleTraceChannel().writer, writer);
    // One reference each for the first copy, the second copy and the program.
    EXPECT_EQ(writer->references, 3);

    // The module that started the timer stops it when it lets go; the others keep writing.
    first.Close();
    EXPECT_EQ(writer->references, 2);
    // The timer's callback is code of the module that started it, so the timer must not outlive
    // that module's use of the writer.
    EXPECT_EQ(writer->timerQueue, nullptr);
    second.Print("\nafter the first let go\n");
    // The next print found no timer and started one, now on behalf of the second module.
    EXPECT_NE(writer->timerQueue, nullptr);
    second.Unload(); // the module's unload writes and releases
    EXPECT_EQ(writer->references, 1);
    CloseModuleTraceChannel();

    const std::string text = ReadFileBytes(kTraceFilePath);
    // Each message brings a line end before and after its text, hence the doubled CR LF between
    // neighbours.
    EXPECT_EQ(text, std::string(kUtf8Mark) +
                        "\r\nfirst module\r\n\r\nsecond module\r\n\r\nprogram module\r\n"
                        "\r\nafter the first let go\r\n");
}

TEST_F(TraceModules, TimerOfOneModuleFlushesTextCollectedByAnother) {
    TraceModuleCopy first(L"qmvtrace_first.dll");
    TraceModuleCopy second(L"qmvtrace_second.dll");
    ASSERT_TRUE(first.Loaded());
    ASSERT_TRUE(second.Loaded());
    first.SetFlags(kFileTracing);
    second.SetFlags(kFileTracing);
    first.Print("a"); // starts the timer
    second.Print("b");
    second.Close();    // writes "ab" and drops the pending buffer; the timer stays
    second.Print("c"); // a pending buffer made by the second module
    const std::string expected = std::string(kUtf8Mark) + "abc";
    // Nothing is closed from here on, so "c" can arrive only through the timer that the first
    // module started.
    for (int i = 0; i < 200 && ReadFileBytes(kTraceFilePath) != expected; ++i) {
        Sleep(50);
    }
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), expected);
}

TEST_F(TraceModules, ModulesKeepWritingToTheRedirectedFile) {
    ASSERT_TRUE(CreateDirectoryW(kTraceFilePath, nullptr));
    TraceModuleCopy first(L"qmvtrace_first.dll");
    ASSERT_TRUE(first.Loaded());
    first.SetFlags(kFileTracing);
    first.Print("one ");
    TracePrint("two ");
    first.Close(); // writes both, moving the file into the folder
    // The program still holds the writer that has been redirected, so this text must follow the
    // other two inside the folder.
    TracePrint("three");
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kRedirectedTraceFile), std::string(kUtf8Mark) + "one two three");
}

TEST_F(TraceModules, UnloadWritesPendingTextAndTheModuleTracesNoMore) {
    TraceModuleCopy module(L"qmvtrace_first.dll");
    ASSERT_TRUE(module.Loaded());
    module.SetFlags(kFileTracing);
    module.Print("before unload");
    // No Close comes before this, so the text in the file can only have been written by the
    // unload.
    module.Unload();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), std::string(kUtf8Mark) + "before unload");
}

TEST_F(TraceModules, RegistryValueSwitchesTracingOnAtFirstUse) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The disposition tells whether the key was created here; the cleanup below deletes it only in
    // that case and otherwise removes just the value.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    const DWORD flags = TRACE_ENABLED | TRACE_TO_FILE | TRACE_THREAD_ID;
    ASSERT_EQ(RegSetValueExA(key, "TraceFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags),
                             sizeof(flags)),
              ERROR_SUCCESS);
    {
        // SetFlags is not called, so the flags must come from the registry. The scope unloads the
        // copy, and the next one reads its settings afresh.
        TraceModuleCopy module(L"qmvtrace_switched.dll");
        ASSERT_TRUE(module.Loaded());
        EXPECT_EQ(module.GetFlags(), flags);
        module.Print("\nswitched on");
    }
    RegDeleteValueA(key, "TraceFlags");
    {
        TraceModuleCopy module(L"qmvtrace_switched.dll");
        ASSERT_TRUE(module.Loaded());
        // With the value gone the flags come up as 16, and the print that follows must leave
        // nothing in the file.
        EXPECT_EQ(module.GetFlags(), 16u);
        module.Print("\nstill off");
    }
    RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY) {
        RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
    }
    const std::string text = ReadFileBytes(kTraceFilePath);
    EXPECT_NE(text.find("switched on"), std::string::npos);
    EXPECT_EQ(text.find("still off"), std::string::npos);
}

// Runs this program again as a child that traces through its own module and a module copy.
DWORD RunChildProcess() {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The quotes keep a program path with spaces in one piece. The string must be writable,
    // because CreateProcessW may change the command line it is given.
    std::wstring commandLine =
        std::wstring(L"\"") + program + L"\" --gtest_filter=TraceChildProcess.*";
    SetEnvironmentVariableW(kChildSwitch, L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    // The child has received its copy of the environment by now. Clearing the variable keeps the
    // child's test skipped when this process comes to it.
    SetEnvironmentVariableW(kChildSwitch, nullptr);
    if (!started) {
        return static_cast<DWORD>(-1);
    }
    // -1 stands for a child that did not start and -2 for one that gave no exit code within two
    // minutes, so neither can pass for the 0 of a successful run.
    DWORD exitCode = static_cast<DWORD>(-2);
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exitCode);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

TEST_F(TraceModules, AnotherProcessUsesItsOwnWriterOnTheSameFile) {
    TracePrint("\nparent before\n");
    TraceWriter* writer = GetModuleTraceChannel().writer;
    ASSERT_NE(writer, nullptr);
    // A skipped child test would give 0 too; the child's lines looked for in the file below prove
    // that it really ran.
    EXPECT_EQ(RunChildProcess(), 0u);
    // The block name contains the process number, so the child cannot have found this writer or
    // counted itself in.
    EXPECT_EQ(writer->references, 1);
    TracePrint("\nparent after\n");
    CloseModuleTraceChannel();
    const std::string text = ReadFileBytes(kTraceFilePath);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the file begins with the mark.
    EXPECT_EQ(text.rfind(kUtf8Mark, 0), 0u);
    EXPECT_EQ(CountOccurrences(text, kUtf8Mark), 1u);
    // Only the number of occurrences is checked, not the order: the timer may write the parent's
    // first line before or after the child's text.
    for (const char* line : {"\r\nparent before\r\n", "\r\nparent after\r\n",
                             "\r\nchild program\r\n", "\r\nchild module at exit\r\n"}) {
        EXPECT_EQ(CountOccurrences(text, line), 1u) << line;
    }
}

// The child's half: skipped unless started by the test above.
TEST(TraceChildProcess, TracesThroughItsOwnWriter) {
    wchar_t value[8];
    // A result of 0 means that the variable is not set; the parent's value "1" fits the buffer and
    // gives 1.
    if (GetEnvironmentVariableW(kChildSwitch, value, 8) == 0) {
        GTEST_SKIP() << "runs only as the child of AnotherProcessUsesItsOwnWriterOnTheSameFile";
    }
    TraceFlags = kFileTracing;
    TracePrint("\nchild program\n");
    TraceWriter* writer = GetModuleTraceChannel().writer;
    ASSERT_NE(writer, nullptr);
    // The parent holds its own writer at this moment, yet the count is 1, as the two processes do
    // not share the block.
    EXPECT_EQ(writer->references, 1);
    CloseModuleTraceChannel();

    // A module still loaded when the process ends writes its text at that unload; the copy
    // is left to the process exit on purpose.
    TraceModuleCopy* module = new TraceModuleCopy(L"qmvtrace_child.dll");
    ASSERT_TRUE(module->Loaded());
    module->SetFlags(kFileTracing);
    module->Print("\nchild module at exit\n");
    EXPECT_NE(module->Writer(), nullptr);
}

} // namespace
