#include "dynrate/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "dynrate/MessageText.h"

const char kDynRateUsage[] =
    "usage: dynrate [--rate R | --schedule T=R,T=R,...] [--input FILE] [--clock]\n"
    "               [--frames N] [--quiet]\n"
    "Plays a clip through the rate-control filter in the filter graph manager and prints,\n"
    "per sample, the input and output times, then both durations and the quality messages\n"
    "sent upstream.\n"
    "  --rate R          play at rate R (0.01 to 10) from the start\n"
    "  --schedule LIST   change the rate while playing: T=R entries, T in output (playback)\n"
    "                    time, as 2s, 2.5s or 1500ms; a change applies from the first sample\n"
    "                    boundary at or after T; before the first entry the rate is 1\n"
    "  --input FILE      play FILE through the platform's file source and splitter instead\n"
    "                    of the built-in clip (320x240 YUY2, 25 fps, 5 s)\n"
    "  --clock           run with the graph's default clock (real time); default: no clock,\n"
    "                    as fast as possible\n"
    "  --frames N        play the first N frames only\n"
    "  --quiet           print the summary only\n";

namespace {

bool ParseFrameCount(const std::string& text, long* frames) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || value < 1) {
        return false;
    }
    *frames = value;
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::wstring>& arguments, DynRateOptions* options,
                      std::string* error) {
    DynRateOptions parsed;
    bool rateGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& option = arguments[i];
        const bool takesValue = option == L"--rate" || option == L"--schedule" ||
                                option == L"--input" || option == L"--frames";
        if (takesValue && i + 1 == arguments.size()) {
            *error = NarrowText(option) + " needs a value";
            return false;
        }
        if (option == L"--rate" || option == L"--schedule") {
            if (rateGiven) {
                *error = "give one --rate or --schedule";
                return false;
            }
            rateGiven = true;
            const std::string value = NarrowText(arguments[++i]);
            const std::string schedule = option == L"--rate" ? "0s=" + value : value;
            if (!CRateSchedule::Parse(schedule, &parsed.schedule, error)) {
                if (option == L"--rate") {
                    *error = "--rate needs a number, not \"" + value + "\"";
                }
                return false;
            }
        } else if (option == L"--input") {
            parsed.inputFile = arguments[++i];
        } else if (option == L"--frames") {
            const std::string value = NarrowText(arguments[++i]);
            if (!ParseFrameCount(value, &parsed.frames)) {
                *error = "--frames needs a whole number of at least 1, not \"" + value + "\"";
                return false;
            }
        } else if (option == L"--clock") {
            parsed.useClock = true;
        } else if (option == L"--quiet") {
            parsed.quiet = true;
        } else if (option == L"--help" || option == L"-h") {
            parsed.help = true;
        } else {
            *error = "unknown option \"" + NarrowText(option) + "\"";
            return false;
        }
    }
    *options = parsed;
    return true;
}
