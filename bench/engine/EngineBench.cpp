// Cost of re-timing one sample against the four bare sample calls it makes, on a
// real sample from the platform's allocator, measured side by side in one run.
// Prints figures only.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <cstdio>
#include <initializer_list>

#include "BenchClock.h"
#include "filter/RateEngine.h"

using Microsoft::WRL::ComPtr;

namespace {

// The calls Transform makes on a sample, without the arithmetic and the lock.
void BareSampleCalls(IMediaSample* sample, REFERENCE_TIME start) {
    REFERENCE_TIME times[2];
    REFERENCE_TIME media[2];
    sample->GetTime(&times[0], &times[1]);
    sample->GetMediaTime(&media[0], &media[1]);
    REFERENCE_TIME stop = start + 400;
    sample->SetMediaTime(&media[0], &media[1]);
    sample->SetTime(&start, &stop);
}

struct Figures {
    double transformNs;
    double bareNs;
};

// Runs `count` samples of each kind, interleaved in blocks so both see the same
// machine state.
Figures Measure(IMediaSample* sample, CRateEngine& engine, REFERENCE_TIME& clock, long count) {
    constexpr long block = 1000;
    double transformTotal = 0;
    double bareTotal = 0;
    for (long done = 0; done < count; done += block) {
        const long n = count - done < block ? count - done : block;
        double t0 = NowNs();
        for (long i = 0; i < n; ++i) {
            REFERENCE_TIME start = clock;
            REFERENCE_TIME stop = clock + 400;
            sample->SetTime(&start, &stop);
            engine.Transform(sample);
            clock += 400;
        }
        double t1 = NowNs();
        for (long i = 0; i < n; ++i) {
            REFERENCE_TIME start = clock;
            REFERENCE_TIME stop = clock + 400;
            sample->SetTime(&start, &stop);
            BareSampleCalls(sample, start);
        }
        double t2 = NowNs();
        transformTotal += t1 - t0;
        bareTotal += t2 - t1;
    }
    return {transformTotal / count, bareTotal / count};
}

} // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return 1;
    }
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
            CRateEngine engine;
            engine.StoreRate(2.0);
            REFERENCE_TIME clock = 0;
            std::printf("Transform per sample vs the four bare sample calls (real sample)\n");
            std::printf("%12s %14s %14s %8s\n", "samples", "Transform ns", "bare calls ns",
                        "ratio");
            long seen = 0;
            for (long mark : {1000L, 1000000L}) {
                // Warm up to the mark, then measure the next 100000 samples there.
                Measure(sample.Get(), engine, clock, mark - seen);
                const Figures f = Measure(sample.Get(), engine, clock, 100000);
                seen = mark + 100000;
                std::printf("%12ld %14.1f %14.1f %8.2f\n", mark, f.transformNs, f.bareNs,
                            f.transformNs / f.bareNs);
            }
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
