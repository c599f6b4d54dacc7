/*
 * Turns a result code into text for the trace. Codes in the Winsock range are looked up by their
 * plain error number, raster codes are formatted as a number, and the rest go to the general
 * table, with hexadecimal as the last resort. Both tables are searched by the same binary search,
 * which relies on their ascending order.
 */
#include "diag/ResultCodes.h"

#include <cstdio>

#include "diag/Trace.h"

namespace {

constexpr DWORD kWinsockFirstResult = 0x80072710; // Windows error 10000 as a result code
constexpr DWORD kWinsockResultSpan = 1999;
constexpr DWORD kRasterFirstResult = 0x8005F000;
constexpr DWORD kRasterResultSpan = 4095;
constexpr size_t kFormattedTextSize = 100;

// Per thread, so that concurrent callers never overwrite each other's answer.
thread_local char t_winsockText[kFormattedTextSize];
// Raster and hexadecimal answers share this buffer, so each overwrites the other.
thread_local char t_codeText[kFormattedTextSize];

} // namespace

const CodeRow* FindCodeRow(DWORD key, const CodeRow* rows, int count) {
    if (rows == nullptr || count <= 0) {
        return nullptr;
    }
    if (key == rows[0].code) {
        return &rows[0];
    }
    if (key == rows[count - 1].code) {
        return &rows[count - 1];
    }
    if (key < rows[0].code || key > rows[count - 1].code) {
        return nullptr;
    }
    int lo = 0;
    int hi = count - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // The end rows were compared above, so once lo and hi are neighbours no row is left. With
        // codes 10, 20, 30, 40 and key 25, lo and hi go from 0 and 3 to 1 and 3, then 1 and 2,
        // where mid equals lo.
        if (mid == lo) {
            return nullptr;
        }
        if (rows[mid].code == key) {
            return &rows[mid];
        }
        if (rows[mid].code > key) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return nullptr;
}

const char* GetResultCodeText(HRESULT hr) {
    if (!IsTraceEnabled()) {
        return "";
    }
    const DWORD code = static_cast<DWORD>(hr);
    // The subtraction is unsigned, so one comparison tests both ends: a code below the first wraps
    // to a huge value. 0x80072746 is 54 above it, and its low word gives key 10054.
    if (code - kWinsockFirstResult <= kWinsockResultSpan) {
        const DWORD key = code & 0xFFFF;
        const CodeTable table = GetWinsockErrorTable();
        if (const CodeRow* row = FindCodeRow(key, table.rows, table.count)) {
            return row->text;
        }
        snprintf(t_winsockText, sizeof(t_winsockText), "Unknown Winsock error (%d=0x%08X)",
                 static_cast<int>(key), static_cast<unsigned>(key));
        return t_winsockText;
    }
    // The number shown is zero or negative: 0x8005F003 gives -3.
    if (code - kRasterFirstResult <= kRasterResultSpan) {
        snprintf(t_codeText, sizeof(t_codeText), "QORLKIT Raster Error (%d)",
                 static_cast<int>(kRasterFirstResult - code));
        return t_codeText;
    }
    const CodeTable table = GetResultCodeTable();
    if (const CodeRow* row = FindCodeRow(code, table.rows, table.count)) {
        return row->text;
    }
    snprintf(t_codeText, sizeof(t_codeText), "0x%08X", static_cast<unsigned>(code));
    return t_codeText;
}
