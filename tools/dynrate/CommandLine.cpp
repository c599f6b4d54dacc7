/*
 * Turns the argument list into DynRateOptions with the help of CLI11. The options are first
 * registered with the variables they fill, then parsing writes into those variables, and only then
 * are the numbers and the rates checked. Plain values land directly in the options, while rates
 * and file names pass through strings that are converted afterwards. The first problem found ends
 * the work and becomes the text of the result.
 */
#include "dynrate/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "common/RateRange.h"
#include "dynrate/TimeText.h"

namespace {

const char kDescription[] =
    "Plays a clip through the rate-control filter in the platform's filter graph manager and "
    "prints, per sample, the input and output times, then both durations, the quality "
    "messages sent upstream and the frames skipped. A file's sound plays through the audio "
    "tempo filter beside it, and the summary says how far sound and picture lie apart.";

// Converts from the ANSI code page. Empty text and a failed conversion both give an empty string,
// which the options read as "no file".
std::wstring WideText(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    // A source length of -1 makes the count include the terminator: "a.avi" gives 6, the buffer
    // takes all 6, and the last resize cuts it back to 5.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string RangeText() {
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", kMinimumRate, kMaximumRate);
    return text;
}

// Every rate must be one the filter takes; an entry outside is named.
bool CheckRates(const CRateSchedule& schedule, bool single, std::string* error) {
    // Stops at the first rate out of range, so the message names one entry. With `single` it
    // speaks of --rate, since the user never typed a schedule entry.
    for (const CRateSchedule::Change& change : schedule.Changes()) {
        if (IsRateInRange(change.rate)) {
            continue;
        }
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", change.rate);
        *error = single ? std::string("--rate ") + rate + " is out of range"
                        : "schedule entry " + FormatSeconds(change.outputTime) + "=" + rate +
                              " is out of range";
        *error += ": rates go from " + RangeText() + " (1 is normal speed)";
        return false;
    }
    return true;
}

// What the options read into, besides the fields of DynRateOptions they fill directly.
struct OptionTexts {
    // An empty rate or schedule is taken by ReadSchedule as an option that was not given.
    std::string rate;
    std::string schedule;
    std::string input;
    std::string csv;
    std::string json;
    std::string plot;
    std::string audioOut;
};

// Options whose absence differs from their default value.
struct CountedOptions {
    // The app owns these options, so the pointers are valid only as long as it lives.
    CLI::Option* input = nullptr;
    CLI::Option* frames = nullptr;
    CLI::Option* timeout = nullptr;
    CLI::Option* noAudio = nullptr;
    CLI::Option* audioOut = nullptr;
};

// CLI11 keeps references to the fields and writes them during parsing, so `texts` and `parsed`
// must stay alive and in place until then.
CountedOptions AddPlayOptions(CLI::App* app, OptionTexts* texts, DynRateOptions* parsed) {
    auto* rateOption = app->add_option("--rate", texts->rate,
                                       "play at rate R from the start (" + RangeText() + ")")
                           ->option_text("R");
    auto* scheduleOption =
        app->add_option("--schedule", texts->schedule,
                        "change the rate while playing: TIME=RATE entries, TIME in output "
                        "(playback) time in s or ms (2s, 2.5s, 1500ms); a change applies from the "
                        "first sample boundary at or after TIME; before the first entry the rate "
                        "is 1")
            ->option_text("LIST");
    // Giving both options is a parse error, so ReadSchedule never has to choose between them.
    rateOption->excludes(scheduleOption);
    CountedOptions counted;
    counted.input =
        app->add_option(
               "--input", texts->input,
               "play FILE (AVI, MP4, MKV, ...) through the platform's source, splitter and "
               "decoder instead of the built-in clip (320x240 YUY2, 25 fps, 5 s); its sound "
               "plays through the audio tempo filter (QMAAudioTempo.dll)")
            ->option_text("FILE");
    app->add_flag("--clock", parsed->useClock,
                  "run with the graph's default clock (real time); default: no clock, as fast "
                  "as possible");
    counted.frames = app->add_option("--frames", parsed->frames, "play the first N frames only")
                         ->option_text("N");
    counted.timeout =
        app->add_option("--timeout", parsed->timeoutSeconds,
                        "give up when playing takes longer than S seconds (default: scaled to the "
                        "clip)")
            ->option_text("S");
    counted.noAudio =
        app->add_flag("--no-audio", parsed->noAudio, "play the picture of --input alone");
    return counted;
}

void AddOutputOptions(CLI::App* app, OptionTexts* texts, DynRateOptions* parsed,
                      CountedOptions* counted) {
    app->add_option("--csv", texts->csv, "write one row per sample to FILE")->option_text("FILE");
    counted->audioOut =
        app->add_option("--audio-out", texts->audioOut,
                        "write the sound as it came out of the audio tempo filter to FILE (WAV, "
                        "the file's own format)")
            ->option_text("FILE.wav");
    // Needs the --no-audio option that AddPlayOptions stored in `counted`, so that function has to
    // run first.
    counted->audioOut->excludes(counted->noAudio);
    app->add_option("--json", texts->json, "write the run and its samples to FILE as JSON")
        ->option_text("FILE");
    app->add_option("--plot", texts->plot,
                    "draw output time against input time, the rate segments and the quality "
                    "messages to FILE (SVG); with sound, its time line too and a panel of the "
                    "offset between sound and picture")
        ->option_text("FILE.svg");
    app->add_flag("--quiet", parsed->quiet, "print the summary only");
    app->add_flag("--verbose", parsed->verbose, "also show the platform's own messages");
}

// Runs CLI11 over the arguments; false with the help or the parse error in `result`.
bool ParseArguments(CLI::App* app, const std::vector<std::string>& arguments,
                    CommandLineResult* result) {
    // CLI11 takes the first element as the program name, which `arguments` does not contain;
    // without this entry the first real argument would be skipped.
    std::vector<const char*> argv = {"dynrate"};
    for (const std::string& argument : arguments) {
        // Only pointers are stored here; the strings stay owned by `arguments`.
        argv.push_back(argument.c_str());
    }
    try {
        app->parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first, or a request for help
        // would be reported as a bad line.
        result->kind = CommandLineResult::Kind::Help;
        result->text = app->help();
        return false;
    } catch (const CLI::ParseError& error) {
        result->kind = CommandLineResult::Kind::Bad;
        result->text = error.what();
        return false;
    }
    return true;
}

// What is wrong with the numbers given; empty when nothing is.
std::string CheckLimits(const CountedOptions& counted, const DynRateOptions& parsed) {
    // The default 0 means the whole clip, so the value alone cannot tell a missing option from a
    // wrong one: without --frames the count is 0 and the check passes, while "--frames 0" is
    // refused. --timeout works the same way.
    if (counted.frames->count() > 0 && parsed.frames < 1) {
        return "--frames needs a whole number of at least 1";
    }
    if (counted.timeout->count() > 0 && parsed.timeoutSeconds <= 0.0) {
        return "--timeout needs a number of seconds above 0";
    }
    if (counted.audioOut->count() > 0 && counted.input->count() == 0) {
        return "--audio-out needs --input with a file that has sound (the built-in clip has "
               "none)";
    }
    return std::string();
}

// --rate or --schedule into `schedule`; the error text, empty when both are fine or absent.
std::string ReadSchedule(const OptionTexts& texts, CRateSchedule* schedule) {
    // A single rate is handled as a schedule of one entry at output time 0: "--rate 1.5" is parsed
    // as "0s=1.5". With neither option the schedule keeps its default, a constant rate of 1.
    const bool single = !texts.rate.empty();
    if (!single && texts.schedule.empty()) {
        return std::string();
    }
    std::string error;
    const std::string text = single ? "0s=" + texts.rate : texts.schedule;
    if (!CRateSchedule::Parse(text, schedule, &error)) {
        // The parser's own message would be about an entry the user did not write, so --rate gets
        // its own.
        return single ? "--rate needs a number, not \"" + texts.rate + "\"" : error;
    }
    // The returned bool is not needed: `error` is still empty here and is filled only when a rate
    // is out of range.
    CheckRates(*schedule, single, &error);
    return error;
}

} // namespace

// `options` is assigned only when everything has passed; after a help request or a bad line it
// keeps its former contents.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments,
                                   DynRateOptions* options) {
    CLI::App app(kDescription, "dynrate");
    app.get_formatter()->column_width(28);
    OptionTexts texts;
    DynRateOptions parsed;
    CountedOptions counted = AddPlayOptions(&app, &texts, &parsed);
    AddOutputOptions(&app, &texts, &parsed, &counted);
    CommandLineResult result;
    if (!ParseArguments(&app, arguments, &result)) {
        return result;
    }
    std::string error = CheckLimits(counted, parsed);
    // The schedule is read only when the limits hold, so a limit error is not overwritten by a
    // later one.
    if (error.empty()) {
        error = ReadSchedule(texts, &parsed.schedule);
    }
    if (!error.empty()) {
        result.kind = CommandLineResult::Kind::Bad;
        result.text = error;
        return result;
    }
    parsed.inputFile = WideText(texts.input);
    parsed.csvFile = WideText(texts.csv);
    parsed.jsonFile = WideText(texts.json);
    parsed.plotFile = WideText(texts.plot);
    parsed.audioOutFile = WideText(texts.audioOut);
    *options = parsed;
    return result;
}
