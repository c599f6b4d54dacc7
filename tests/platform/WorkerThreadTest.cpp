#include <gtest/gtest.h>

#include <atomic>

#include "platform/WorkerThread.h"

namespace {

struct PollCount {
    std::atomic<long> polls{0};
    std::atomic<bool> sawStop{false};
};

// Polls for a stop request as a source does between frames.
void PollUntilStopped(void* context, CWorkerThread& thread) {
    auto* count = static_cast<PollCount*>(context);
    while (!thread.WaitForStopRequest(0)) {
        ++count->polls;
    }
    count->sawStop = true;
}

// Waits for a stop request as the quality thread does.
void WaitUntilStopped(void* context, CWorkerThread& thread) {
    auto* count = static_cast<PollCount*>(context);
    while (!thread.WaitForStopRequest(INFINITE)) {
        ++count->polls;
    }
    count->sawStop = true;
}

// A thread that only polls sees the stop request, started again as well; so does one
// that waits, and a wake-up ends its wait without counting as a stop.
TEST(WorkerThread, PollsAndWaitsBothSeeTheStopRequest) {
    CWorkerThread thread;
    for (int run = 0; run < 2; ++run) {
        PollCount count;
        ASSERT_TRUE(thread.Start(PollUntilStopped, &count));
        while (count.polls.load() < 1000) {
            Sleep(0);
        }
        thread.StopAndJoin();
        EXPECT_TRUE(count.sawStop.load()) << "run " << run;
        EXPECT_FALSE(thread.IsRunning());
    }
    ASSERT_TRUE(thread.CanBeWoken());
    PollCount count;
    ASSERT_TRUE(thread.Start(WaitUntilStopped, &count));
    thread.Wake();
    while (count.polls.load() < 1) {
        Sleep(1);
    }
    thread.StopAndJoin();
    EXPECT_TRUE(count.sawStop.load());
    EXPECT_GE(count.polls.load(), 1);
}

} // namespace
