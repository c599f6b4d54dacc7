#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/Reliability.h"

// Cases of one fuzz target: `base` for the bounded run, times the reliability scale.
inline int FuzzCases(int base) {
    return base * ReliabilityScale();
}

// The seed of case `index` of a target; printed with every failure so the case replays.
inline uint64_t FuzzSeed(uint32_t target, int index) {
    return (static_cast<uint64_t>(target) << 32) ^ (0x5EED0000u + static_cast<uint32_t>(index));
}

inline std::string FuzzCaseName(const char* target, uint64_t seed) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s seed 0x%016llX", target,
                  static_cast<unsigned long long>(seed));
    return text;
}

// Guards one fuzz case: the crash report and the failure messages name its seed.
class FuzzCaseScope {
public:
    FuzzCaseScope(const char* target, uint64_t seed)
        : m_name(FuzzCaseName(target, seed)), m_trace(__FILE__, __LINE__, m_name) {
        SetCurrentCase(m_name);
    }

private:
    std::string m_name;
    testing::ScopedTrace m_trace;
};

// Failures recorded so far in the running test; a target stops after a few failing cases
// so one fault does not flood the output.
inline int FailureCount() {
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}
constexpr int kFailuresShown = 5;

// Prints how many cases a target ran, for the long run's figures.
inline void ReportCases(const char* target, int cases, int refused) {
    std::printf("[fuzz] %s: %d cases, %d refused as invalid\n", target, cases, refused);
    std::fflush(stdout);
}
