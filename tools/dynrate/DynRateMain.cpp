// dynrate: plays a clip through the rate-control filter in the platform's filter graph
// manager and prints its time line. Exit code 0 when it played, 1 when playing failed, 2 for
// a bad command line.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dynrate/CommandLine.h"
#include "dynrate/DemoGraph.h"
#include "dynrate/MessageText.h"
#include "platform/ComInitScope.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(NarrowText(list[i]));
    }
    LocalFree(list);
    return arguments;
}

int PlayDemo(const DynRateOptions& options) {
    CComInitScope com;
    std::string error;
    CDemoGraph graph(options, stdout);
    HRESULT hr = graph.Build(&error);
    if (SUCCEEDED(hr)) {
        hr = graph.Play(&error);
    }
    std::fflush(stdout);
    if (FAILED(hr)) {
        std::fprintf(stderr, "dynrate: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

} // namespace

int main() {
    // Lines end in LF alone, on the terminal and in pipes alike.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    DynRateOptions options;
    const CommandLineResult parsed = ParseCommandLine(ProgramArguments(), &options);
    switch (parsed.kind) {
    case CommandLineResult::Kind::Help:
        std::fputs(parsed.text.c_str(), stdout);
        return 0;
    case CommandLineResult::Kind::Bad:
        // Every line of dynrate's own on stderr starts with "dynrate: ", so that a script can
        // keep them apart from the platform's messages.
        std::fprintf(stderr, "dynrate: %s\ndynrate: dynrate --help lists the options\n",
                     parsed.text.c_str());
        return kExitUsage;
    case CommandLineResult::Kind::Run:
        break;
    }
    return PlayDemo(options);
}
