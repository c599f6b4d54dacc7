/*
 * Checks how result codes become trace text, from the sorted row tables through the lookup to
 * GetResultCodeText. A code with a row is expected to give that row's text, other codes a
 * formatted one. Tests that expect text hold a TracingOn, because the trace word is global and the
 * same calls give empty text while tracing is off.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "diag/ResultCodes.h"
#include "diag/Trace.h"

namespace {

// Tracing on for the test's scope; the initial word afterwards.
class TracingOn {
public:
    // Both ends assign the whole word and nothing is saved, so scopes must not be nested: the
    // inner one's end would reset the word for the outer one too.
    TracingOn() { TraceFlags = TRACE_ENABLED; }
    ~TracingOn() { TraceFlags = 16; }
    TracingOn(const TracingOn&) = delete;
    TracingOn& operator=(const TracingOn&) = delete;
};

TEST(ResultCodeTables, HaveTheirRowsSortedByUnsignedCode) {
    const struct {
        CodeTable table;
        // The row counts are pinned, so adding or removing a table row means changing the number
        // here.
        int rows;
    } tables[] = {{GetResultCodeTable(), 121}, {GetWinsockErrorTable(), 89}};
    for (const auto& t : tables) {
        ASSERT_EQ(t.table.count, t.rows);
        for (int i = 1; i < t.table.count; ++i) {
            // Strictly less, so a duplicate code fails as well as a misplaced one.
            EXPECT_LT(t.table.rows[i - 1].code, t.table.rows[i].code) << t.table.rows[i].text;
        }
    }
}

TEST(ResultCodeTables, EveryRowIsFoundAndEveryGapIsNot) {
    for (const CodeTable& table : {GetResultCodeTable(), GetWinsockErrorTable()}) {
        for (int i = 0; i < table.count; ++i) {
            EXPECT_EQ(FindCodeRow(table.rows[i].code, table.rows, table.count), &table.rows[i]);
            const DWORD next = table.rows[i].code + 1;
            // Probes code + 1 only where no row holds it: after S_OK (0) comes S_FALSE (1), which
            // is a row and not a gap.
            if (i + 1 < table.count && next != table.rows[i + 1].code) {
                EXPECT_EQ(FindCodeRow(next, table.rows, table.count), nullptr) << next;
            }
        }
        // Below a first code of 0 there is nothing to probe; the unsigned subtraction would wrap
        // to 0xFFFFFFFF.
        if (table.rows[0].code > 0) {
            EXPECT_EQ(FindCodeRow(table.rows[0].code - 1, table.rows, table.count), nullptr);
        }
        EXPECT_EQ(FindCodeRow(table.rows[table.count - 1].code + 1, table.rows, table.count),
                  nullptr);
    }
    // With a count of 0 the lookup must not read through the null pointer.
    EXPECT_EQ(FindCodeRow(5, nullptr, 0), nullptr);
}

// Expects a halving search: 9 is above the middle row's 4, so the search goes on among 5, 6 and 7
// and never sees index 2. Code 5 lies in that ordered half and is still found. A linear scan would
// find 9 and fail here.
TEST(ResultCodeTables, RowOutOfOrderCannotBeFound) {
    const CodeRow rows[] = {{1, "a"}, {2, "b"}, {9, "out of order"}, {4, "d"}, {5, "e"},
                            {6, "f"}, {7, "g"}};
    EXPECT_EQ(FindCodeRow(9, rows, 7), nullptr);
    EXPECT_EQ(FindCodeRow(5, rows, 7), &rows[4]);
}

TEST(ResultCodeText, NamesCodesFromTheTables) {
    TracingOn on;
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {0x00000000, "S_OK"},
        {0x00000001, "S_FALSE"},
        {0x80070057, "E_INVALIDARG"},
        {0x80040248, "VFW_E_INVALID_MEDIA_TYPE"},
        {0x80040227, "VFW_E_WRONG_STATE"},
        {0x80070020, "HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)"},
        {0xFEDCBA97, "E_ABORTED_BY_THIS_FILTER"},
        {0xFEDCBA98, "E_ABORTED_BY_DOWNSTREAM_FILTER"},
        {0x80072746,
         "WSAECONNRESET = An existing connection was forcibly closed by the remote host"},
        {0x80072714, "WSAEINTR = A blocking operation was interrupted by a call to "
                     "WSACancelBlockingCall"},
        {0x80072AF9, "WSAHOST_NOT_FOUND = No such host is known"},
        {0x80072B17, "WSA_QOS_RESERVED_PETYPE = A reserved policy element was found in the QOS "
                     "provider-specific buffer"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetResultCodeText(static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
    }
    // rfind from position 0 can match only at the start, so this compares the prefix and leaves
    // the rest of the text open.
    EXPECT_EQ(std::string(GetResultCodeText(0x00050055)).rfind("DERA_S_WRONG_STATE - ", 0), 0u);
}

// The number shown comes from the code's low bits. 0x80072710 ends in 0x2710, which is 10000, and
// 0x2EDF is 11999, the last of the Winsock range. For raster errors the low 12 bits are negated:
// 0x005 gives -5 and 0xFFF gives -4095. One past that, 0x80060000 falls back to plain hex.
TEST(ResultCodeText, FormatsCodesWithoutARow) {
    TracingOn on;
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {0x80072710, "Unknown Winsock error (10000=0x00002710)"},
        {0x80072EDF, "Unknown Winsock error (11999=0x00002EDF)"},
        {0x80072EE0, "0x80072EE0"}, // 12000 is past the Windows Sockets range
        {0x8005F000, "QORLKIT Raster Error (0)"},
        {0x8005F001, "QORLKIT Raster Error (-1)"},
        {0x8005F005, "QORLKIT Raster Error (-5)"},
        {0x8005FFFF, "QORLKIT Raster Error (-4095)"},
        {0x80060000, "0x80060000"},
        {0x12345678, "0x12345678"},
        {0xFFFFFFFF, "0xFFFFFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetResultCodeText(static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
    }
}

TEST(ResultCodeText, EveryCodeGivesEmptyTextWhileTracingIsOff) {
    // The codes cover rows and each formatted kind. There is no TracingOn here, so the case relies
    // on the word that earlier scopes put back.
    for (DWORD code :
         {0x00000000u, 0x80070057u, 0x80072746u, 0x80072710u, 0x8005F005u, 0x12345678u}) {
        EXPECT_STREQ(GetResultCodeText(static_cast<HRESULT>(code)), "");
    }
}

TEST(ResultCodeText, FormattedAnswersOfOtherThreadsDoNotOverwriteEachOther) {
    TracingOn on;
    const char* mine = GetResultCodeText(0x12345678);
    // Both pointers are held while the other thread formats its own texts, so this call must not
    // reuse the storage behind the first one either.
    const char* myWinsock = GetResultCodeText(static_cast<HRESULT>(0x80072710));
    bool otherThreadSawItsOwn = true;
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            const char* text = GetResultCodeText(static_cast<HRESULT>(0x8005F001));
            const char* winsock = GetResultCodeText(static_cast<HRESULT>(0x80072711));
            // One wrong answer keeps the flag false for good. It is read only after join, so it
            // needs no atomic.
            otherThreadSawItsOwn = otherThreadSawItsOwn &&
                                   strcmp(text, "QORLKIT Raster Error (-1)") == 0 &&
                                   strcmp(winsock, "Unknown Winsock error (10001=0x00002711)") == 0;
        }
    });
    other.join();
    EXPECT_TRUE(otherThreadSawItsOwn);
    EXPECT_STREQ(mine, "0x12345678");
    EXPECT_STREQ(myWinsock, "Unknown Winsock error (10000=0x00002710)");
}

} // namespace
