#include <windows.h>
#include <gtest/gtest.h>

#include "diag/Stopwatch.h"

namespace {

TEST(Stopwatch, ReportTextIsMillisecondsBelowASecondElseSeconds) {
    // The cases lie on both sides of the switch at 1000 ms and go up to the largest DWORD.
    // Milliseconds are padded to three digits in both forms.
    const struct {
        DWORD ms;
        const char* text;
    } cases[] = {
        {1234, "1.234s"},
        {200, "200ms"},
        {5, "005ms"},
        {0, "000ms"},
        {999, "999ms"},
        {1000, "1.000s"},
        {4294967295u, "4294967.295s"},
    };
    for (const auto& c : cases) {
        char text[50];
        CStopwatch::FormatDuration(c.ms, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.ms;
    }
}

TEST(Stopwatch, RunsOnThePerformanceCounterAndRestarts) {
    HRESULT hr = E_FAIL;
    CStopwatch watch(nullptr, 0, &hr);
    EXPECT_EQ(hr, S_OK);
    const LONGLONG first = watch.ElapsedMs();
    EXPECT_GE(first, 0);
    EXPECT_GE(watch.ElapsedMs(), first);
    EXPECT_EQ(watch.Restart(), S_OK);
    EXPECT_GE(watch.ElapsedMs(), 0);
}

// A stopwatch whose counter could not be used at the start.
class TickCountStopwatch : public CStopwatch {
public:
    // A start count of -1 makes ElapsedMs measure from m_startTick. It is set after the base
    // constructor has run, so it replaces whatever that stored.
    TickCountStopwatch() : CStopwatch(nullptr, 0, nullptr) { m_startCount = -1; }
    DWORD StartTick() const { return m_startTick; }
};

TEST(Stopwatch, FallsBackToTheTickCountInWholeMilliseconds) {
    TickCountStopwatch watch;
    // Ticks read before and after the call bracket the one ElapsedMs uses, so the bounds hold
    // however coarse the tick is.
    const DWORD before = GetTickCount();
    const LONGLONG elapsed = watch.ElapsedMs();
    const DWORD after = GetTickCount();
    EXPECT_GE(elapsed, static_cast<LONGLONG>(before - watch.StartTick()));
    EXPECT_LE(elapsed, static_cast<LONGLONG>(after - watch.StartTick()));
}

} // namespace
