#pragma once
#include <string>
#include <vector>

#include "dynrate/HostOutput.h"

// stderr without the progress lines that a run over a second prints.
std::string WithoutProgress(const std::string& err);

// Runs dynrate and reads its time line; the run must succeed, quietly and with LF lines.
HostOutput PlayOk(const std::wstring& arguments);
// The same, where stderr may hold dynrate's warnings: they come back in `warnings`.
HostOutput PlayOkWithWarnings(const std::wstring& arguments, std::vector<std::string>* warnings);

std::string ReadFileText(const std::wstring& path);

std::wstring Quoted(const std::wstring& text);

// A file in the test's temporary folder, removed with the scope.
struct TempFile {
    explicit TempFile(const wchar_t* name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::wstring path;
};
