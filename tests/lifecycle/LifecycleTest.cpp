/*
 * Checks that a rate control filter can be built into a graph, run at 4x, stopped and released
 * many times without leaking threads, handles or memory, and that it still works after trouble.
 * The leak test subtracts the growth of cycles without the filter from that of as many cycles with
 * it. The other tests put one filter through a failing sink, a blocking sink or storms of calls,
 * then join it to a new sink and check its timestamps. Each graph is released before the filter
 * joins the next.
 */
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "lifecycle/FaultySink.h"
#include "lifecycle/ProcessProbes.h"
#include "support/RateChain.h"
#include "support/Reliability.h"
#include "support/TestSink.h"

using Microsoft::WRL::ComPtr;

namespace {

// A good run leaves exactly this many samples in the sink, so a dropped or doubled frame fails it.
constexpr int kFramesPerRun = 12;

// Holds either absolute readings or the difference of two, so the fields are signed: a count may
// fall between readings.
struct Counts {
    long threads;
    long handles;
    long long bytes;
};

Counts Measure() {
    return {CountThreads(), ProbeHandles(), ProbeCommittedBytes()};
}

// One create, connect, run at 4x, stop, release cycle; with no filter the source feeds the
// sink directly (the baseline).
void Cycle(bool withFilter) {
    ComPtr<IBaseFilter> filter;
    if (withFilter) {
        filter = NewRateControlFilter();
        ASSERT_TRUE(filter);
        ComPtr<IQMVDynRateCtrl> control;
        ASSERT_HRESULT_SUCCEEDED(filter.As(&control));
        ASSERT_EQ(S_OK, control->put_Enable(VARIANT_TRUE));
        ASSERT_EQ(S_OK, control->put_Rate(4.0));
    }
    auto* sink = new CTestSink();
    ComPtr<IBaseFilter> sinkFilter = sink;
    RateChain chain;
    ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
    ASSERT_HRESULT_SUCCEEDED(chain.Run());
    for (int i = 0; i < kFramesPerRun; ++i) {
        ASSERT_EQ(S_OK, chain.DeliverFrame(i));
    }
    ASSERT_HRESULT_SUCCEEDED(chain.Stop());
    ASSERT_EQ(static_cast<size_t>(kFramesPerRun), sink->Samples().size());
    chain.Release();
}

Counts Growth(bool withFilter, int cycles) {
    const Counts before = Measure();
    for (int i = 0; i < cycles; ++i) {
        Cycle(withFilter);
        // A failed ASSERT in Cycle returns from Cycle only, so the loop must look for it here or
        // it would go on with a broken setup.
        if (testing::Test::HasFatalFailure()) {
            break;
        }
    }
    const Counts after = Measure();
    return {after.threads - before.threads, after.handles - before.handles,
            after.bytes - before.bytes};
}

// The platform keeps threads a little after a graph goes; wait until the count settles.
long SettledThreads(long atMost) {
    long threads = CountThreads();
    // Polls for at most 100 x 20 ms, about two seconds, and then returns the last count even if it
    // is still above atMost; the caller judges it.
    for (int i = 0; i < 100 && threads > atMost; ++i) {
        Sleep(20);
        threads = CountThreads();
    }
    return threads;
}

TEST(Lifecycle, CyclesLeakNoThreadsHandlesOrMemory) {
    const int cycles = 100 * ReliabilityScale();
    // Warm-up: the platform's one-time allocations come first.
    Growth(true, 20);
    Growth(false, 20);
    // No count exceeds this limit, so the call reads the thread count once and does not wait.
    const long threadsAtStart = SettledThreads(0x7FFFFFFF);
    const Counts baseline = Growth(false, cycles);
    // Both runs use the same number of cycles, so what the platform and the test graph grow by
    // cancels out: 10 handles without the filter and 15 with it count as 5.
    const Counts measured = Growth(true, cycles);
    const long threadsAtEnd = SettledThreads(threadsAtStart);
    const long handles = measured.handles - baseline.handles;
    const long long bytes = measured.bytes - baseline.bytes;
    std::printf("[lifecycle] %d cycles at 4x: threads %ld -> %ld; growth over the baseline: "
                "%ld handles, %lld bytes (baseline %ld handles, %lld bytes)\n",
                cycles, threadsAtStart, threadsAtEnd, handles, bytes, baseline.handles,
                baseline.bytes);
    EXPECT_LE(threadsAtEnd, threadsAtStart);
    // A leak of one handle or one small block a cycle shows well above these margins.
    EXPECT_LT(handles, cycles / 4 + 4);
    // At 100 cycles the limit is 51,200 + 262,144 = 313,344 bytes, so 4 KB lost in each cycle
    // (409,600) fails. The handle limit is then 29, against 100 for one lost handle a cycle.
    EXPECT_LT(bytes, 512LL * cycles + 256 * 1024);
}

// After each misbehaviour, the same filter streams cleanly to a good sink.
void CleanRunAfterwards(IBaseFilter* filter) {
    auto* sink = new CTestSink();
    ComPtr<IBaseFilter> sinkFilter = sink;
    RateChain chain;
    ASSERT_HRESULT_SUCCEEDED(chain.Build(filter, sinkFilter.Get()));
    ASSERT_HRESULT_SUCCEEDED(chain.Run());
    for (int i = 0; i < kFramesPerRun; ++i) {
        ASSERT_EQ(S_OK, chain.DeliverFrame(i));
    }
    ASSERT_HRESULT_SUCCEEDED(chain.Stop());
    const std::vector<SampleRecord> samples = sink->Samples();
    ASSERT_EQ(static_cast<size_t>(kFramesPerRun), samples.size());
    // At 4x from a fresh stream every frame lasts a quarter, back to back.
    for (size_t i = 0; i < samples.size(); ++i) {
        // Multiplying before dividing keeps rounding from adding up over the frames. Frame 2 runs
        // from 2/4 to 3/4 of a frame time, and frame 3 must start exactly where it stops.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kTestFrameTime / 4, samples[i].start) << i;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i + 1) * kTestFrameTime / 4, samples[i].stop) << i;
    }
    chain.Release();
}

// ASSERT macros cannot be used in a function that returns a value, so callers must check for null.
// A rate that was not set shows up later as wrong times in CleanRunAfterwards.
ComPtr<IBaseFilter> FilterAt4x() {
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ComPtr<IQMVDynRateCtrl> control;
    if (filter && SUCCEEDED(filter.As(&control))) {
        // Saved settings of earlier runs may have disabled it.
        control->put_Enable(VARIANT_TRUE);
        control->put_Rate(4.0);
    }
    return filter;
}

TEST(Lifecycle, SinkFailingInReceive) {
    ComPtr<IBaseFilter> filter = FilterAt4x();
    ASSERT_TRUE(filter);
    auto* sink = new CFaultySink(CFaultySink::Fault::FailReceive);
    ComPtr<IBaseFilter> sinkFilter = sink;
    RateChain chain;
    ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
    ASSERT_HRESULT_SUCCEEDED(chain.Run());
    for (int i = 0; i < kFramesPerRun; ++i) {
        // Checked for each frame, not just the first: the filter must not turn a later failure
        // into success.
        EXPECT_TRUE(FAILED(chain.DeliverFrame(i))) << "a failing sink's error must reach upstream";
    }
    ASSERT_HRESULT_SUCCEEDED(chain.Stop());
    chain.Release();
    CleanRunAfterwards(filter.Get());
}

TEST(Lifecycle, SinkBlockingInReceiveReleasedByStop) {
    ComPtr<IBaseFilter> filter = FilterAt4x();
    ASSERT_TRUE(filter);
    auto* sink = new CFaultySink(CFaultySink::Fault::BlockReceive);
    ComPtr<IBaseFilter> sinkFilter = sink;
    RateChain chain;
    ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
    ASSERT_HRESULT_SUCCEEDED(chain.Run());
    Watchdog watchdog(60000);
    Watchdog::Worker* streaming = watchdog.AddWorker("streaming");
    Watchdog::Worker* application = watchdog.AddWorker("application");
    // Delivery needs its own thread because the call stays inside the sink's Receive until this
    // thread stops the graph.
    std::thread deliver([&] {
        streaming->Step("delivering into a blocking sink");
        chain.DeliverFrame(0);
        streaming->Step("delivered");
    });
    application->Step("waiting for the sink to block");
    // Stop must come while a Receive is in progress. Without this wait it could run before the
    // frame reaches the sink, and the test would prove nothing.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sink->Blocked(), 60000));
    application->Step("stopping the graph");
    EXPECT_HRESULT_SUCCEEDED(chain.Stop());
    application->Step("joining the streaming thread");
    // The thread uses chain by reference, so it must end before the chain is released.
    deliver.join();
    application->Step("done");
    chain.Release();
    CleanRunAfterwards(filter.Get());
}

// Double end of stream, flush storms and state-change storms, each followed by a clean run.
TEST(Lifecycle, StormsThenCleanRun) {
    const int storms = 100 * ReliabilityScale();
    ComPtr<IBaseFilter> filter = FilterAt4x();
    ASSERT_TRUE(filter);
    {
        auto* sink = new CTestSink();
        ComPtr<IBaseFilter> sinkFilter = sink;
        RateChain chain;
        ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
        ASSERT_HRESULT_SUCCEEDED(chain.Run());
        ASSERT_EQ(S_OK, chain.DeliverFrame(0));
        chain.Source()->DeliverEndOfStream();
        chain.Source()->DeliverEndOfStream();
        chain.Stop();
        chain.Release();
    }
    CleanRunAfterwards(filter.Get());
    {
        auto* sink = new CTestSink();
        ComPtr<IBaseFilter> sinkFilter = sink;
        RateChain chain;
        ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
        ASSERT_HRESULT_SUCCEEDED(chain.Run());
        for (int i = 0; i < storms; ++i) {
            chain.Source()->DeliverBeginFlush();
            // This frame arrives in the middle of a flush and the one below after a new segment.
            // Neither result is checked; what counts is that the clean run afterwards still gives
            // exact times.
            chain.DeliverFrame(i);
            chain.Source()->DeliverEndFlush();
            chain.Source()->DeliverNewSegment(0, 1000000, 1.0);
            chain.DeliverFrame(i);
        }
        chain.Stop();
        chain.Release();
    }
    CleanRunAfterwards(filter.Get());
    {
        auto* sink = new CTestSink();
        ComPtr<IBaseFilter> sinkFilter = sink;
        RateChain chain;
        ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
        Watchdog watchdog(60000);
        Watchdog::Worker* streaming = watchdog.AddWorker("streaming");
        Watchdog::Worker* states = watchdog.AddWorker("states");
        volatile LONG done = 0;
        std::thread changer([&] {
            for (int i = 0; i < storms; ++i) {
                states->Step("run");
                chain.Control()->Run();
                states->Step("pause");
                chain.Control()->Pause();
                states->Step("stop");
                chain.Control()->Stop();
            }
            InterlockedExchange(&done, 1);
        });
        // Comparing and exchanging 0 with 0 reads the flag atomically without changing it. Frames
        // keep coming in whatever state the graph is in, until the other thread has finished its
        // rounds.
        for (int i = 0; InterlockedCompareExchange(&done, 0, 0) == 0; ++i) {
            streaming->Step("deliver");
            chain.DeliverFrame(i);
        }
        changer.join();
        chain.Stop();
        chain.Release();
    }
    CleanRunAfterwards(filter.Get());
}

} // namespace
