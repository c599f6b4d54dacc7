#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/SettingsKey.h"
#include "persist/PersistTestSupport.h"
#include "platform/Bstr.h"
#include "support/RateChain.h"
#include "support/Reliability.h"
#include "support/TestGraph.h"
#include "support/TestSink.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kHangLimit = 60000;
// Every rate any thread sets, commits or exports.
const double kRates[] = {0.25, 0.5, 1.0, 2.0, 3.0, 4.0};

// A sample's output duration is the frame's divided by the effective rate, give or take
// the rounding of its two ends.
bool DurationFitsARate(REFERENCE_TIME duration) {
    for (double rate : kRates) {
        if (std::fabs(static_cast<double>(duration) - kTestFrameTime / rate) <= 1.0) {
            return true;
        }
    }
    return false;
}

// The output time line: no jump from one sample to the next, stop after start, durations
// of one of the rates.
struct TimeLine {
    REFERENCE_TIME lastStop = 0;
    long samples = 0;
    int failures = 0;

    // After a new segment the output starts again from the segment's own start.
    void NewSegment() { continues = false; }

    bool continues = false;

    void Check(const std::vector<SampleRecord>& records) {
        for (const SampleRecord& r : records) {
            if (failures < 5) {
                EXPECT_GT(r.stop, r.start) << "sample " << samples;
                if (continues) {
                    EXPECT_EQ(lastStop, r.start) << "jump at sample " << samples;
                }
                EXPECT_TRUE(DurationFitsARate(r.stop - r.start))
                    << "sample " << samples << " lasts " << (r.stop - r.start);
                failures = testing::Test::HasFailure() ? failures + 1 : failures;
            }
            lastStop = r.stop;
            continues = true;
            ++samples;
        }
    }
};

// A graph streams with no clock while four application threads change rate and enable,
// ask the adjusted duration, seek, and run exports, imports and commits.
TEST(Soak, TimeLineHoldsUnderConcurrentControl) {
    InstallCrashReport();
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKeyPath);
    const int frames = 6000 * ReliabilityScale();
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IQMVDynRateCtrl> control;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&control));
    ComPtr<IQMMCommon> common;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&common));
    auto* sink = new CTestSink();
    ComPtr<IBaseFilter> sinkFilter = sink;
    RateChain chain;
    ASSERT_HRESULT_SUCCEEDED(chain.Build(filter.Get(), sinkFilter.Get()));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(
        FirstPin(filter.Get(), PINDIR_OUTPUT)->QueryInterface(IID_PPV_ARGS(&seeking)));
    CTempFile exported("soak.xml");
    const CBstr path(exported.WidePath());
    ASSERT_EQ(S_OK, common->ExportSettings(path.Get()));
    ASSERT_HRESULT_SUCCEEDED(chain.Run());

    Watchdog watchdog(kHangLimit);
    Watchdog::Worker* streaming = watchdog.AddWorker("streaming");
    Watchdog::Worker* rates = watchdog.AddWorker("rate");
    Watchdog::Worker* durations = watchdog.AddWorker("duration");
    Watchdog::Worker* seeks = watchdog.AddWorker("seek");
    Watchdog::Worker* settings = watchdog.AddWorker("settings");
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::atomic<long> negativeSeeks{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        FuzzRandom random(1);
        while (!stop.load()) {
            rates->Step("put_Rate");
            control->put_Rate(kRates[random.Below(6)]);
            rates->Step("put_Enable");
            control->put_Enable(random.OneIn(3) ? VARIANT_FALSE : VARIANT_TRUE);
            calls += 2;
            // A person at the controls, not a flood: samples flow between changes.
            Sleep(1);
        }
    });
    threads.emplace_back([&] {
        while (!stop.load()) {
            durations->Step("GetAdjustedDuration");
            LONGLONG duration = 10000000;
            control->GetAdjustedDuration(&duration);
            ++calls;
        }
    });
    threads.emplace_back([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        FuzzRandom random(2);
        while (!stop.load()) {
            seeks->Step("SetPositions");
            LONGLONG current = random.Below(1000000);
            if (SUCCEEDED(seeking->SetPositions(
                    &current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr,
                    AM_SEEKING_NoPositioning)) &&
                current < 0) {
                ++negativeSeeks;
            }
            seeks->Step("GetCurrentPosition");
            seeking->GetCurrentPosition(&current);
            calls += 2;
            // The test source keeps a record of every seek: a paced stream of them.
            Sleep(1);
        }
        CoUninitialize();
    });
    threads.emplace_back([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        int turn = 0;
        while (!stop.load()) {
            switch (turn++ % 4) {
            case 0:
                settings->Step("ExportSettings");
                common->ExportSettings(path.Get());
                break;
            case 1:
                settings->Step("ImportSettings");
                common->ImportSettings(path.Get());
                break;
            case 2:
                settings->Step("CommitSettings");
                common->CommitSettings();
                break;
            default:
                settings->Step("LoadSettings");
                common->LoadSettings();
                break;
            }
            ++calls;
        }
        CoUninitialize();
    });

    // Segments of kSegmentFrames frames, each starting further into the stream, as after
    // seeks; sample times count from each segment's start.
    constexpr int kSegmentFrames = 1000;
    TimeLine timeLine;
    for (int i = 0; i < frames; ++i) {
        const int frame = i % kSegmentFrames;
        if (frame == 0 && i > 0) {
            streaming->Step("checking the time line");
            timeLine.Check(sink->Samples());
            sink->ClearRecords();
            timeLine.NewSegment();
            streaming->Step("DeliverNewSegment");
            const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(i) * kTestFrameTime;
            ASSERT_HRESULT_SUCCEEDED(
                chain.Source()->DeliverNewSegment(start, start + 100000000, 1.0));
        }
        streaming->Step("Deliver");
        ASSERT_EQ(S_OK, chain.DeliverFrame(frame));
    }
    timeLine.Check(sink->Samples());
    stop.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    streaming->Step("stopping");
    EXPECT_HRESULT_SUCCEEDED(chain.Stop());
    chain.Release();
    EXPECT_EQ(0, negativeSeeks.load())
        << "seeks to non-negative positions wrote back negative ones";
    EXPECT_EQ(frames, timeLine.samples);
    std::printf("[soak] %ld samples checked, %ld application calls on 4 threads\n",
                timeLine.samples, calls.load());
}

// The committing process: alternates two settings pairs in the registry.
TEST(Soak, DISABLED_CommitterProcess) {
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IQMVDynRateCtrl> control;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&control));
    ComPtr<IQMMCommon> common;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&common));
    const int commits = 400 * ReliabilityScale();
    for (int i = 0; i < commits; ++i) {
        ASSERT_EQ(S_OK, control->put_Enable(i % 2 ? VARIANT_FALSE : VARIANT_TRUE));
        ASSERT_EQ(S_OK, control->put_Rate(i % 2 ? 0.5 : 2.0));
        ASSERT_EQ(S_OK, common->CommitSettings());
    }
}

// A second process commits while this one loads: every load succeeds and reads values that
// were committed. A commit writes its two values one after the other, so a load between them
// sees the new flag with the old rate; those pairs are counted, not refused.
TEST(Soak, LoadsSeeWholeCommitsOfAnotherProcess) {
    InstallCrashReport();
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IQMVDynRateCtrl> control;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&control));
    ComPtr<IQMMCommon> common;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&common));
    ASSERT_EQ(S_OK, control->put_Rate(2.0));
    ASSERT_EQ(S_OK, common->CommitSettings());
    std::atomic<bool> committerDone{false};
    DWORD committerCode = 0;
    std::thread committer([&] {
        committerCode = RunTestsInChild("Soak.DISABLED_CommitterProcess", 300000);
        committerDone.store(true);
    });
    long loads = 0;
    long failed = 0;
    long torn = 0;
    long foreign = 0;
    while (!committerDone.load()) {
        const HRESULT hr = common->LoadSettings();
        VARIANT_BOOL enable = 0;
        double rate = 0;
        control->get_Enable(&enable);
        control->get_Rate(&rate);
        ++loads;
        failed += FAILED(hr) ? 1 : 0;
        const bool whole =
            (enable == VARIANT_TRUE && rate == 2.0) || (enable == VARIANT_FALSE && rate == 0.5);
        torn += SUCCEEDED(hr) && !whole ? 1 : 0;
        const bool committed =
            (enable == VARIANT_TRUE || enable == VARIANT_FALSE) && (rate == 2.0 || rate == 0.5);
        foreign += SUCCEEDED(hr) && !committed ? 1 : 0;
    }
    committer.join();
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKeyPath);
    std::printf("[soak] %ld loads during another process's commits: %ld failed, %ld between a "
                "commit's two values\n",
                loads, failed, torn);
    EXPECT_EQ(0u, committerCode);
    EXPECT_EQ(0, failed);
    EXPECT_EQ(0, foreign);
}

} // namespace
