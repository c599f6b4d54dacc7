#include <windows.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "TraceTestFiles.h"
#include "diag/Stopwatch.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"

namespace {

constexpr DWORD kFileTracing = TRACE_ENABLED | TRACE_TO_FILE;

TEST(StopwatchReport, NamedStopwatchAboveThresholdTracesItsDuration) {
    ScopedTraceState state(kFileTracing);
    {
        HRESULT hr = E_FAIL;
        // A threshold of -1 lies below any elapsed time, so even 0 ms is reported.
        CStopwatch watch("\nCDynRateCtrl::Receive took %s\n", -1, &hr);
        EXPECT_EQ(hr, S_OK);
    }
    CloseModuleTraceChannel();
    const std::string text = ReadFileBytes(kTraceFilePath);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(std::string(kUtf8Mark) + "\r\nCDynRateCtrl::Receive took \\d{3}ms\r\n")))
        << text;
}

TEST(StopwatchReport, BelowThresholdOrWithoutNameTracesNothing) {
    // One condition fails in each line: here the threshold is out of reach, below the name is
    // missing.
    ScopedTraceState state(kFileTracing);
    { CStopwatch watch("\nnamed %s\n", 1000000, nullptr); }
    { CStopwatch watch(nullptr, -1, nullptr); }
    CloseModuleTraceChannel();
    EXPECT_FALSE(FileExists(kTraceFilePath));
}

} // namespace
