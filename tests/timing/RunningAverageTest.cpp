#include <windows.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diag/RunningAverage.h"

namespace {

TEST(RunningAverage, WindowBelowTwoHoldsOneValue) {
    // All three windows become 1, so the second Add replaces 10 with 20 in slot 0.
    for (LONG window : {-5, 0, 1}) {
        CRunningAverage ring(window, nullptr);
        EXPECT_EQ(ring.GetWindow(), 1);
        ring.Add(10);
        ring.Add(20);
        EXPECT_EQ(ring.GetCount(), 1);
        EXPECT_EQ(ring.GetPosition(), 0);
        EXPECT_EQ(ring.GetValue(0), 20);
    }
}

TEST(RunningAverage, FullRingOverwritesItsOldestValue) {
    HRESULT hr = S_OK;
    CRunningAverage ring(30, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ring.GetPosition(), -1);
    // 1 to 30 fill slots 0 to 29; 31 wraps round to slot 0 and replaces 1, which leaves 2 in slot
    // 1 as the oldest value.
    for (LONGLONG v = 1; v <= 31; ++v) {
        ring.Add(v);
    }
    EXPECT_EQ(ring.GetCount(), 30);
    EXPECT_EQ(ring.GetPosition(), 0);
    EXPECT_EQ(ring.GetValue(0), 31);
    EXPECT_EQ(ring.GetValue(1), 2);
    EXPECT_EQ(ring.GetValue(29), 30);
}

TEST(RunningAverage, ResetEmptiesAndTheNextValueGoesFirst) {
    CRunningAverage ring(30, nullptr);
    for (LONGLONG v = 1; v <= 5; ++v) {
        ring.Add(v);
    }
    ring.Reset();
    EXPECT_EQ(ring.GetCount(), 0);
    EXPECT_EQ(ring.GetPosition(), -1);
    ring.Add(-7);
    EXPECT_EQ(ring.GetPosition(), 0);
    EXPECT_EQ(ring.GetCount(), 1);
    EXPECT_EQ(ring.GetValue(0), -7);
    EXPECT_EQ(ring.GetValue(1), 2); // stored values are left as they were
}

TEST(RunningAverage, RingThatCannotBeAllocatedIgnoresAdd) {
    if (sizeof(void*) > 4) {
        GTEST_SKIP() << "a 64-bit process can reserve a ring of 2^31 values";
    }
    HRESULT hr = S_OK;
    // So many values do not fit into a 32-bit address space, so the constructor has to report the
    // failure and leave a ring that can still be called.
    CRunningAverage ring(0x7FFFFFFF, &hr);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    ring.Add(1);
    EXPECT_EQ(ring.GetCount(), 0);
    EXPECT_EQ(ring.GetPosition(), -1);

    HRESULT earlier = E_POINTER; // an earlier failure is kept
    CRunningAverage other(0x7FFFFFFF, &earlier);
    EXPECT_EQ(earlier, E_POINTER);
}

TEST(RunningAverage, ConcurrentAddsKeepCountAndPositionConsistent) {
    CRunningAverage ring(30, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ring] {
            for (int i = 0; i < 10000; ++i) {
                ring.Add(i);
            }
        });
    }
    // The threads hold the ring by reference, so all must end before it is read or destroyed.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ring.GetCount(), 30);
    // 40000 adds into a ring of 30 leave the newest at index 40000 - 1 mod 30.
    EXPECT_EQ(ring.GetPosition(), (40000 - 1) % 30);
}

} // namespace
