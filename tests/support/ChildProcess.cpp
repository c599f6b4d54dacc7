/*
 * Runs a program with its output and error streams redirected into two pipes and returns the text
 * and exit code. After the start, one thread drains each pipe while the calling thread waits on
 * the process, so the timeout works however much the child prints. If a pipe or the process can't
 * be created, the result comes back with `started` still false.
 */
#include "support/ChildProcess.h"

#include <thread>

namespace {

// Pipe handles closed when the scope ends.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ~Pipe() {
        Close(read);
        Close(write);
    }
    // Nulls the handle it closes, so the destructor skips ends that were already closed by hand.
    static void Close(HANDLE& handle) {
        if (handle != nullptr) {
            CloseHandle(handle);
            handle = nullptr;
        }
    }
    // The write end is inherited by the child, the read end stays here.
    bool Create() {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        return CreatePipe(&read, &write, &inherit, 0) &&
               SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
};

std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

} // namespace

ChildRun RunChildProcess(const std::wstring& commandLine, DWORD timeoutMs) {
    ChildRun run;
    Pipe out;
    Pipe err;
    if (!out.Create() || !err.Create()) {
        return run;
    }
    // CreateProcessW may write into its command line buffer, so it gets a modifiable copy.
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return run;
    }
    run.started = true;
    // Only the child holds the write ends now, so the reads end when it does.
    Pipe::Close(out.write);
    Pipe::Close(err.write);
    // One reader per pipe: if they were read in turn, a child blocked on the full second pipe
    // would never finish the first.
    std::thread outReader([&] { run.out = ReadAll(out.read); });
    std::thread errReader([&] { run.err = ReadAll(err.read); });
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        // The code given here is what GetExitCodeProcess reads further down. Termination is
        // asynchronous, hence the second wait.
        TerminateProcess(process.hProcess, STILL_ACTIVE);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    outReader.join();
    errReader.join();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}
