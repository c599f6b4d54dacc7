/*
 * Helpers for long-running stress tests: a run-length factor, repeatable random data, reports for
 * crashes and hangs, and test runs in a child process. Tests describe what they are doing through
 * SetCurrentCase, and both the crash handler and the watchdog print that text. The watchdog adds
 * up its workers' step counts on its own thread and ends the process once the sum has stood still
 * for the limit.
 */
#include "support/Reliability.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

int ReliabilityScale() {
    const char* text = std::getenv("QMV_RELIABILITY_SCALE");
    if (text == nullptr) {
        return 1;
    }
    // "4" gives 4, while "0", "-2" and text without a leading number fall back to 1.
    const long scale = std::strtol(text, nullptr, 10);
    return scale > 0 ? static_cast<int>(scale) : 1;
}

uint64_t FuzzRandom::Next() {
    // The state only advances by a constant and the mixing is done on a copy, so the same starting
    // state always repeats the same sequence. Overflow wraps, as it is unsigned arithmetic.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<BYTE> FuzzRandom::Bytes(size_t count) {
    std::vector<BYTE> bytes(count);
    for (BYTE& value : bytes) {
        // Uses one full step per byte and keeps the low 8 bits, so Bytes(5) moves the sequence on
        // by five.
        value = static_cast<BYTE>(Next());
    }
    return bytes;
}

namespace {

std::mutex g_caseLock;
std::string g_case = "(no case yet)";

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    // No lock: the crashing thread may hold it.
    std::fprintf(stderr, "\nCRASH: exception 0x%08lX at %p while running: %s\n",
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
                 g_case.c_str());
    std::fflush(stderr);
    // Ends the process after the report instead of passing the exception on to the system's
    // default handling.
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void SetCurrentCase(const std::string& description) {
    std::lock_guard<std::mutex> lock(g_caseLock);
    g_case = description;
}

std::string CurrentCase() {
    std::lock_guard<std::mutex> lock(g_caseLock);
    return g_case;
}

void InstallCrashReport() {
    SetUnhandledExceptionFilter(ReportCrash);
}

Watchdog::Watchdog(DWORD limitMilliseconds)
    : m_limit(limitMilliseconds), m_wake(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // Started in the body, once the limit and the event are set, because Watch uses both.
    m_thread = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
    // The flag is set before the event, so the woken thread sees it. The handle is closed only
    // after the join, as Watch may still be waiting on it.
    m_stop.store(true);
    SetEvent(m_wake);
    m_thread.join();
    CloseHandle(m_wake);
}

Watchdog::Worker* Watchdog::AddWorker(const std::string& name) {
    // Each worker is allocated on its own, so the returned pointer stays valid when the list moves
    // its entries.
    m_workers.emplace_back(name, std::make_unique<Worker>());
    return m_workers.back().second.get();
}

void Watchdog::Watch() {
    constexpr DWORD kTick = 250;
    // A value no ordinary total reaches, so the first pass counts as progress.
    uint64_t lastTotal = ~0ull;
    DWORD quiet = 0;
    while (!m_stop.load()) {
        WaitForSingleObject(m_wake, kTick);
        uint64_t total = 0;
        for (const auto& worker : m_workers) {
            total += worker.second->Steps();
        }
        // With a limit of 1000, four ticks in a row without a change bring `quiet` to 1000 and
        // trigger the report. A step by any one worker sets it back to 0, so a stuck thread goes
        // unreported while others advance. With no workers the sum stays 0 and the limit runs out
        // as well.
        quiet = total == lastTotal ? quiet + kTick : 0;
        lastTotal = total;
        // The second look at m_stop keeps a shutdown during the wait from being reported as a
        // hang.
        if (quiet < m_limit || m_stop.load()) {
            continue;
        }
        std::fprintf(stderr, "\nHANG: no progress for %lu ms while running: %s\n",
                     static_cast<unsigned long>(quiet), g_case.c_str());
        std::fprintf(stderr, "Last step of each thread:\n");
        for (const auto& worker : m_workers) {
            std::fprintf(stderr, "  %-12s %s (%llu steps)\n", worker.first.c_str(),
                         worker.second->LastStep(),
                         static_cast<unsigned long long>(worker.second->Steps()));
        }
        std::fflush(stderr);
        // Ends the process at once, without cleanup that could wait on the stuck threads; the
        // output is flushed first for that reason.
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

DWORD RunTestsInChild(const std::string& filter, DWORD limitMilliseconds) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    // The program path is quoted because it may contain spaces. Disabled tests are let in so that
    // a parent test can start ones that ordinary runs skip.
    std::string commandLine = std::string("\"") + program + "\" --gtest_filter=" + filter +
                              " --gtest_also_run_disabled_tests";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    if (!started) {
        // The error code shares the return value with the child's exit code, so a caller can't
        // tell the two apart by type.
        return GetLastError();
    }
    DWORD code = kChildHung;
    if (WaitForSingleObject(process.hProcess, limitMilliseconds) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        std::fprintf(stderr, "HANG: child '%s' still running after %lu ms; ended it\n",
                     filter.c_str(), static_cast<unsigned long>(limitMilliseconds));
        TerminateProcess(process.hProcess, kChildHung);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
