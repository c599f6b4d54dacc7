#pragma once
#include <windows.h>

#include <string>

// BuildDirPath, for the programs run from the build.
#include "support/TestFiles.h"

// What one run of a program left behind.
struct ChildRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// Runs `commandLine` (program first, quoted where it has spaces), collects its exit code and
// both output streams. A run that takes longer than `timeoutMs` is ended and reported with
// exit code 259 (STILL_ACTIVE).
ChildRun RunChildProcess(const std::wstring& commandLine, DWORD timeoutMs = 120000);
