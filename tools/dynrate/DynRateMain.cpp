// dynrate: plays a clip through the rate-control filter in the platform's filter graph
// manager and prints its time line. Exit code 0 on success, 1 when playing fails, 2 for a
// bad command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ComInitScope.h"
#include "dynrate/CommandLine.h"
#include "dynrate/DemoGraph.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::vector<std::wstring> ProgramArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.emplace_back(list[i]);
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
    DynRateOptions options;
    std::string error;
    if (!ParseCommandLine(ProgramArguments(), &options, &error)) {
        std::fprintf(stderr, "dynrate: %s\n%s", error.c_str(), kDynRateUsage);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kDynRateUsage, stdout);
        return 0;
    }
    return PlayDemo(options);
}
