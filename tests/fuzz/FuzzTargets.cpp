#include <gtest/gtest.h>

#include <string>

#include "support/Reliability.h"

// Each reader's fuzz run goes to a child process of its own, so a crash or a hang in one
// reader shows as that reader's failure and the others still run.
namespace {

// A child that runs this long hangs; the long run's children get more time.
DWORD ChildLimit() {
    return 120000u * static_cast<DWORD>(ReliabilityScale());
}

class ReaderFuzz : public testing::TestWithParam<const char*> {};

TEST_P(ReaderFuzz, SurvivesAndRefusesWhatCannotBeRight) {
    const std::string filter = std::string("FuzzTarget.DISABLED_") + GetParam();
    const DWORD code = RunTestsInChild(filter, ChildLimit());
    EXPECT_EQ(0u, code) << filter << " ended with exit code 0x" << std::hex << code
                        << " (1: a check failed, 3: a hang, 0xC0000005: an access violation)";
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderFuzz,
                         testing::Values("MediaTypes", "FilterConnections", "AudioFormats",
                                         "StreamForm", "MemoryForm", "DispatchMemory", "XmlValues",
                                         "XmlDocuments", "IniValues", "IniFiles", "RegistryValues",
                                         "Base64Text"),
                         [](const testing::TestParamInfo<const char*>& testCase) {
                             return std::string(testCase.param);
                         });

} // namespace
