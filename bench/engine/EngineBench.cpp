// Cost of re-timing one sample against the four bare sample calls it makes, on a
// real sample from the platform's allocator: interleaved rounds (Transform, bare,
// ...), for a steady stream and for one whose frame times alternate by one unit (as
// a 29.97 fps stream's do), beside the same four calls made out of line with no
// arithmetic; then a long run that shows whether the cost per sample stays flat.
// Prints figures only.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

#include "BenchClock.h"
#include "BenchStats.h"
#include "retiming/RateEngine.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kRounds = 31;
constexpr long kRoundSamples = 20000;
constexpr long kLongRunSamples = 1000000;
constexpr long kLongRunBlock = 100000;
constexpr REFERENCE_TIME kFrameTime = 400;

// The calls Transform makes on a sample, without the arithmetic.
void BareSampleCalls(IMediaSample* sample, REFERENCE_TIME start) {
    REFERENCE_TIME times[2];
    REFERENCE_TIME media[2];
    sample->GetTime(&times[0], &times[1]);
    sample->GetMediaTime(&media[0], &media[1]);
    REFERENCE_TIME stop = start + kFrameTime;
    sample->SetMediaTime(&media[0], &media[1]);
    sample->SetTime(&start, &stop);
}

// The four calls as Transform makes them, out of line, with the times passed on
// halved: the floor for any Transform.
__attribute__((noinline)) void CallsOutOfLine(IMediaSample* sample, LONG* counter) {
    REFERENCE_TIME times[2] = {0, 0};
    if (FAILED(sample->GetTime(&times[0], &times[1]))) {
        return;
    }
    REFERENCE_TIME newTimes[2] = {times[0] / 2, times[1] / 2};
    REFERENCE_TIME media[2] = {0, 0};
    if (FAILED(sample->GetMediaTime(&media[0], &media[1]))) {
        media[0] = *counter;
        media[1] = *counter + 1;
    }
    ++*counter;
    sample->SetMediaTime(&media[0], &media[1]);
    sample->SetTime(&newTimes[0], &newTimes[1]);
}

class CEngineBench {
public:
    // `alternate`: every other frame lasts one unit longer.
    CEngineBench(IMediaSample* sample, bool alternate) : m_sample(sample), m_alternate(alternate) {
        m_engine.StoreRate(2.0);
    }

    // ns per sample of `count` samples through the engine.
    double TransformNs(long count) {
        const double t0 = NowNs();
        for (long i = 0; i < count; ++i) {
            SetNextTimes();
            m_engine.Transform(m_sample);
        }
        return (NowNs() - t0) / static_cast<double>(count);
    }

    // ns per sample of `count` samples through the calls made out of line.
    double OutOfLineNs(long count) {
        const double t0 = NowNs();
        for (long i = 0; i < count; ++i) {
            SetNextTimes();
            CallsOutOfLine(m_sample, &m_counter);
        }
        return (NowNs() - t0) / static_cast<double>(count);
    }

    // ns per sample of `count` samples through the bare calls.
    double BareNs(long count) {
        const double t0 = NowNs();
        for (long i = 0; i < count; ++i) {
            const REFERENCE_TIME start = SetNextTimes();
            BareSampleCalls(m_sample, start);
        }
        return (NowNs() - t0) / static_cast<double>(count);
    }

private:
    REFERENCE_TIME SetNextTimes() {
        REFERENCE_TIME start = m_clock;
        const REFERENCE_TIME frameTime = kFrameTime + (m_alternate ? (m_frames & 1) : 0);
        REFERENCE_TIME stop = m_clock + frameTime;
        m_sample->SetTime(&start, &stop);
        m_clock = stop;
        ++m_frames;
        return start;
    }

    IMediaSample* m_sample;
    bool m_alternate;
    CRateEngine m_engine;
    REFERENCE_TIME m_clock = 0;
    long m_frames = 0;
    LONG m_counter = 0;
};

void RunBench(IMediaSample* sample) {
    CEngineBench steady(sample, false);
    CEngineBench alternating(sample, true);
    steady.TransformNs(kRoundSamples); // warm-up
    steady.BareNs(kRoundSamples);
    alternating.TransformNs(kRoundSamples);
    std::vector<double> transform;
    std::vector<double> bare;
    std::vector<double> transformAlternating;
    std::vector<double> bareAlternating;
    std::vector<double> outOfLine;
    for (int round = 0; round < kRounds; ++round) {
        transform.push_back(steady.TransformNs(kRoundSamples));
        bare.push_back(steady.BareNs(kRoundSamples));
        transformAlternating.push_back(alternating.TransformNs(kRoundSamples));
        bareAlternating.push_back(alternating.BareNs(kRoundSamples));
        outOfLine.push_back(steady.OutOfLineNs(kRoundSamples));
    }
    std::printf("engine: Transform per sample against the four bare sample calls, "
                "%d interleaved rounds of %ld samples, median [min .. max]\n",
                kRounds, kRoundSamples);
    PrintSpreadRow("Transform", SpreadOf(transform), "ns/sample", 1);
    PrintSpreadRow("bare sample calls", SpreadOf(bare), "ns/sample", 1);
    PrintSpreadRow("ratio Transform / bare calls", SpreadOf(RoundRatios(transform, bare)), "", 2);
    PrintSpreadRow("frame times alternating by one unit: Transform / bare",
                   SpreadOf(RoundRatios(transformAlternating, bareAlternating)), "", 2);
    PrintSpreadRow("the calls out of line, no arithmetic / bare",
                   SpreadOf(RoundRatios(outOfLine, bare)), "", 2);

    std::printf("engine: long run, %ld samples in blocks of %ld, each beside as many bare "
                "calls\n",
                kLongRunSamples, kLongRunBlock);
    std::vector<double> blockRatios;
    for (long done = 0; done < kLongRunSamples; done += kLongRunBlock) {
        const double t = steady.TransformNs(kLongRunBlock);
        const double b = steady.BareNs(kLongRunBlock);
        blockRatios.push_back(t / b);
        std::printf("  samples %7ld..%7ld  Transform %7.1f ns  bare %7.1f ns  ratio %5.2f\n", done,
                    done + kLongRunBlock, t, b, t / b);
    }
    PrintSpreadRow("long run ratio over the blocks", SpreadOf(blockRatios), "", 2);
}

} // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return 1;
    }
    // One core for the whole run: a move between cores lands in one side of a ratio.
    SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << GetCurrentProcessorNumber());
    int result = 1;
    {
        ComPtr<IMemAllocator> allocator;
        ALLOCATOR_PROPERTIES wanted{1, 1024, 1, 0};
        ALLOCATOR_PROPERTIES granted{};
        ComPtr<IMediaSample> sample;
        if (SUCCEEDED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&allocator))) &&
            SUCCEEDED(allocator->SetProperties(&wanted, &granted)) &&
            SUCCEEDED(allocator->Commit()) &&
            SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) {
            RunBench(sample.Get());
            sample.Reset();
            allocator->Decommit();
            result = 0;
        } else {
            std::printf("no sample from the platform's allocator\n");
        }
    }
    CoUninitialize();
    return result;
}
