#pragma once
#include <windows.h>

// One row of a code table: the key and its constant text.
struct CodeRow {
    DWORD code;
    const char* text;
};

// A constant table in ascending order of the unsigned code.
struct CodeTable {
    const CodeRow* rows;
    int count;
};

// Result codes of Windows, COM, DirectShow, Windows Media and the maker's own.
CodeTable GetResultCodeTable();
// Windows Sockets errors, keyed by the plain error number.
CodeTable GetWinsockErrorTable();

// The row whose code equals key, or null. The table must be sorted by unsigned code.
const CodeRow* FindCodeRow(DWORD key, const CodeRow* rows, int count);

// A result code as trace text: its name, its Windows Sockets description, the raster error
// number, or hexadecimal. "" while tracing is off. Formatted answers live in buffers of the
// calling thread and stay valid until that thread's next formatted answer of the same kind.
const char* GetResultCodeText(HRESULT hr);
