/*
 * Finds dynrate.exe in the build directory, runs it as a child process and copies what it left;
 * without a path, the result stays at not started.
 */
#include "dynrate/HostProcess.h"

#include "support/ChildProcess.h"

std::wstring DynRateProgramPath() {
    return BuildDirPath(L"tools/dynrate/dynrate.exe");
}

HostRun RunDynRate(const std::wstring& arguments) {
    HostRun run;
    const std::wstring program = DynRateProgramPath();
    if (program.empty()) {
        return run;
    }
    const ChildRun child = RunChildProcess(L"\"" + program + L"\" " + arguments);
    run.started = child.started;
    run.exitCode = child.exitCode;
    run.out = child.out;
    run.err = child.err;
    return run;
}
