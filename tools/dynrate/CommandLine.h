#pragma once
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
    bool help = false;
};

// The usage text, one option a line.
extern const char kDynRateUsage[];

// Parses the arguments after the program name; false with a message for a bad line.
bool ParseCommandLine(const std::vector<std::wstring>& arguments, DynRateOptions* options,
                      std::string* error);
