/*
 * Checks that the test program starts and finds kernel32.dll loaded.
 */
#include <gtest/gtest.h>
#include <windows.h>

TEST(Smoke, RunsUnderWine) {
    EXPECT_NE(GetModuleHandleA("kernel32.dll"), nullptr);
}
