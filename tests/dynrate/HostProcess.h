#pragma once
#include <windows.h>

#include <string>

// What one run of the dynrate program left behind.
struct HostRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// The dynrate program of this build; empty when the build directory is unknown
// (QMV_BUILD_DIR unset).
std::wstring DynRateProgramPath();

// Runs dynrate with `arguments` and collects its exit code and both output streams.
// A run that takes longer than two minutes is ended and reported as exit code 259.
HostRun RunDynRate(const std::wstring& arguments);
