#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// How much work the long-running suites do: QMV_RELIABILITY_SCALE (a positive whole number,
// 1 when unset). The bounded runs of the test command use 1; the long run a larger value.
int ReliabilityScale();

// Deterministic generator (splitmix64), so a failing case replays from its seed.
class FuzzRandom {
public:
    explicit FuzzRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    // A number in [0, bound); 0 when bound is 0.
    uint32_t Below(uint32_t bound) {
        return bound == 0 ? 0 : static_cast<uint32_t>(Next() % bound);
    }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    std::vector<BYTE> Bytes(size_t count);

private:
    uint64_t m_state;
};

// What the program is doing now, printed when it crashes, so the failing case replays.
void SetCurrentCase(const std::string& description);
std::string CurrentCase();
// Prints the current case and the exception to stderr on an unhandled exception.
void InstallCrashReport();

// A hang detector: each worker reports steps; when no step of any worker happened for the
// limit, it prints every worker's last step and ends the process with exit code 3.
class Watchdog {
public:
    class Worker {
    public:
        void Step(const char* step) {
            m_step.store(step);
            m_steps.fetch_add(1);
        }
        const char* LastStep() const { return m_step.load(); }
        uint64_t Steps() const { return m_steps.load(); }

    private:
        std::atomic<const char*> m_step{"not started"};
        std::atomic<uint64_t> m_steps{0};
    };

    explicit Watchdog(DWORD limitMilliseconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Add every worker before the threads start.
    Worker* AddWorker(const std::string& name);

private:
    void Watch();

    const DWORD m_limit;
    std::vector<std::pair<std::string, std::unique_ptr<Worker>>> m_workers;
    std::atomic<bool> m_stop{false};
    HANDLE m_wake;
    std::thread m_thread;
};

// Runs the tests named by a GoogleTest filter in a new process of this program (disabled
// tests included), with stdout and stderr shared. Answers the child's exit code; an
// access violation shows as 0xC0000005, a hang past the limit as kChildHung.
constexpr DWORD kChildHung = 0xDEADBEEF;
DWORD RunTestsInChild(const std::string& filter, DWORD limitMilliseconds);
