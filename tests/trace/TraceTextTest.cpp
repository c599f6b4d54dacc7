#include <windows.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "TraceTestFiles.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"
#include "diag/TracePrefix.h"

namespace {

constexpr DWORD kAllPrefixFields = TRACE_TIMESTAMP | TRACE_HANDLE_COUNT | TRACE_THREAD_ID;

TEST(TraceOff, InitialFlagsWriteNothingAndAnswerEmptyText) {
    ScopedTraceState state(16);
    // Both destinations and all prefix fields are requested, but TRACE_ENABLED is not among the
    // flags named here, and that alone must keep everything silent.
    TraceFlags = 16 | TRACE_TO_FILE | TRACE_TO_DEBUGGER | kAllPrefixFields;
    TracePrint("\nCDynRateCtrl::EndOfStream\n");
    // Looked at before the channel is closed, as a writer acquired by the print should still be
    // visible here.
    EXPECT_EQ(GetModuleTraceChannel().writer, nullptr);
    CloseModuleTraceChannel();
    EXPECT_FALSE(FileExists(kTraceFilePath));
    EXPECT_STREQ(FormatTraceMilliseconds(1500), "");
}

TEST(TraceMilliseconds, FormatsSecondsAndMilliseconds) {
    ScopedTraceState state(TRACE_ENABLED);
    // The switch from ms to seconds comes at a magnitude of 1000, for both signs. LLONG_MIN is
    // included because its magnitude does not fit in a LONGLONG, so plain negation would overflow.
    const struct {
        LONGLONG value;
        const char* text;
    } cases[] = {
        {1500, "1.500s"},
        {-1500, "-1.500s"},
        {999, "999ms"},
        {-999, "-999ms"},
        {0, "0ms"},
        {1000, "1.000s"},
        {-1000, "-1.000s"},
        {1234567, "1234.567s"},
        {LLONG_MAX, "9223372036854775.807s"},
        {LLONG_MIN, "-9223372036854775.808s"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FormatTraceMilliseconds(c.value), c.text) << c.value;
    }
}

TEST(TraceMilliseconds, AnswerStaysValidForFifteenFurtherCalls) {
    ScopedTraceState state(TRACE_ENABLED);
    const char* first = FormatTraceMilliseconds(42);
    // The first answer and these 15 make 16 live texts, each of which must leave the first slot
    // alone.
    for (int i = 0; i < 15; ++i) {
        const char* later = FormatTraceMilliseconds(1000 + i);
        EXPECT_NE(later, first);
    }
    EXPECT_STREQ(first, "42ms");
    EXPECT_EQ(FormatTraceMilliseconds(7), first); // the sixteenth call reuses its slot
}

TEST(TracePrefixFormat, TextWithoutLeadingLineFeedIsReturnedUnchanged) {
    CTracePrefix prefix;
    char out[64] = "untouched";
    const char* text = "a\nb";
    // Compares pointers, not characters: with no leading line feed the caller gets its own text
    // back and the output buffer stays untouched. The line feed inside the text does not count.
    EXPECT_EQ(prefix.Format(out, sizeof(out), text, kAllPrefixFields), text);
    EXPECT_STREQ(out, "untouched");
}

TEST(TracePrefixFormat, LeadingLineFeedsBecomeCrLfBeforeTheStamp) {
    CTracePrefix prefix;
    char out[128];
    const std::string line = prefix.Format(out, sizeof(out), "\n\nabc", TRACE_TIMESTAMP);
    EXPECT_TRUE(std::regex_match(line, std::regex("\r\n\r\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: abc")))
        << line;
}

TEST(TracePrefixFormat, FieldsFollowInOrderStampHandleCountThreadId) {
    CTracePrefix prefix;
    char out[128];
    const std::string line = prefix.Format(out, sizeof(out), "\nx", kAllPrefixFields);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match,
        std::regex("\r\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ([ \\d-]{3}\\d) ([0-9a-f]{8}): x")))
        << line;
    // The count is padded to four characters, and stoi skips the leading blanks. The pattern also
    // admits "  -1", hence the lower bound of -1.
    EXPECT_GE(std::stoi(match[1].str()), -1);
    char threadId[16];
    snprintf(threadId, sizeof(threadId), "%08lx", static_cast<unsigned long>(GetCurrentThreadId()));
    EXPECT_EQ(match[2].str(), threadId);
}

TEST(TracePrefixFormat, ThreadIdAloneWithoutStamp) {
    CTracePrefix prefix;
    char out[128];
    char expected[64];
    snprintf(expected, sizeof(expected), "\r\n%08lx: CDynRateCtrl::CDynRateCtrl\r\n",
             static_cast<unsigned long>(GetCurrentThreadId()));
    // The line end already in the text is passed on as it is; only the leading line feed is turned
    // into CR LF.
    EXPECT_STREQ(
        prefix.Format(out, sizeof(out), "\nCDynRateCtrl::CDynRateCtrl\r\n", TRACE_THREAD_ID),
        expected);
}

TEST(TracePrefixFormat, StaysWithinPrefixAndOutputBuffers) {
    CTracePrefix prefix;
    const std::string feeds(40, '\n');
    char out[256];
    const std::string line =
        prefix.Format(out, sizeof(out), (feeds + "end").c_str(), kAllPrefixFields);
    // The prefix holds at most 49 characters; line feeds that do not fit stay in the text.
    const size_t crlfPairs = CountOccurrences(line, "\r\n");
    EXPECT_LE(crlfPairs * 2, 49u);
    // With p pairs converted, 40 - p feeds and the 3 letters of "end" must remain. If p is 24,
    // that is 48 characters of pairs and 19 others, so no part of a field may have slipped in.
    EXPECT_EQ(line.size() - crlfPairs * 2, feeds.size() - crlfPairs + 3);
    EXPECT_EQ(line.substr(line.size() - 3), "end");

    char small[8];
    memset(small, 'z', sizeof(small));
    prefix.Format(small, sizeof(small), "\nsome longer text", TRACE_THREAD_ID);
    // The buffer starts without a zero byte, so the terminator has to come from Format: 7
    // characters and the zero fill the 8 bytes.
    EXPECT_EQ(strlen(small), sizeof(small) - 1);
}

TEST(TraceStamp, BlankLineOnlyAfterMoreThanHundredMilliseconds) {
    const struct {
        LONGLONG t;
        LONGLONG previous;
        const char* text;
    } cases[] = {
        {3723004, -1, "01:02:03.004: "},
        {1150, 1000, "\n00:00:01.150: "}, // 150 ms after the previous line
        {1050, 1000, "00:00:01.050: "},   // 50 ms
        {1100, 1000, "00:00:01.100: "},
        {1101, 1000, "\n00:00:01.101: "},
        {0, -1, "00:00:00.000: "},
        {86400000, -1, "24:00:00.000: "},
        {86400001, -1, "+1d 00:00:00.001: "},
        {2 * 86400000LL + 3723004, -1, "+2d 01:02:03.004: "},
    };
    // A previous time of -1 stands for no earlier line, so no blank line precedes the stamp. A gap
    // of exactly 100 ms adds none either, while 101 ms does. The day count likewise starts one
    // millisecond after 24:00:00.000.
    for (const auto& c : cases) {
        char out[50];
        FormatTraceStamp(out, sizeof(out), c.t, c.previous);
        EXPECT_STREQ(out, c.text) << c.t << " after " << c.previous;
    }
}

TEST(TraceStamp, ElapsedTimeCarriesIntoTheClockAndPastMidnight) {
    const auto at = [](WORD hour, WORD minute, WORD second, WORD ms) {
        SYSTEMTIME time = {};
        time.wHour = hour;
        time.wMinute = minute;
        time.wSecond = second;
        time.wMilliseconds = ms;
        return time;
    };
    const LONGLONG hour = 3600000;
    const struct {
        SYSTEMTIME base;
        LONGLONG elapsed;
        LONGLONG t;
    } cases[] = {
        {at(1, 2, 3, 4), 0, 3723004},
        {at(10, 59, 59, 999), 1, 11 * hour},
        {at(23, 59, 59, 900), 200, 100},         // past midnight
        {at(10, 0, 0, 0), 30 * hour, 16 * hour}, // 40 hours lose 24 once
        {at(23, 0, 0, 0), 50 * hour, 49 * hour}, // still beyond a day: stamped with days
    };
    // The expected value is the base as milliseconds since midnight plus the elapsed time, less
    // one day when it passes midnight. For 23:59:59.900 and 200 ms that is 86399900 + 200 -
    // 86400000 = 100.
    for (const auto& c : cases) {
        EXPECT_EQ(TraceStampFromTime(c.base, c.elapsed), c.t) << c.elapsed;
    }
}

} // namespace
