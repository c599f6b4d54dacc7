#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "dynrate/RateSchedule.h"

// What the command line of dynrate asks for.
struct DynRateOptions {
    CRateSchedule schedule = CRateSchedule::Constant(1.0);
    std::wstring inputFile; // empty: the built-in clip
    bool useClock = false;
    long frames = 0; // 0: the whole clip
    bool quiet = false;
    bool verbose = false;
    std::wstring csvFile;        // empty: none
    std::wstring jsonFile;       // empty: none
    std::wstring plotFile;       // empty: none
    bool noAudio = false;        // the picture alone, even when the file has sound
    std::wstring audioOutFile;   // empty: none
    double timeoutSeconds = 0.0; // 0: scaled to the clip
};

// The outcome of reading the command line: run, show the help, or a bad line whose text
// says what is wrong.
struct CommandLineResult {
    enum class Kind { Run, Help, Bad };
    Kind kind = Kind::Run;
    std::string text;
};

// Reads the arguments after the program name, in the ANSI code page.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments,
                                   DynRateOptions* options);
