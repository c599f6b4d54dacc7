// Frames per second of 1080p YUY2 through source -> rate filter -> sink in the platform's
// filter graph manager without a clock, side by side in one run with source -> sink
// connected directly and with the platform's Sample Grabber in the filter's place; once
// with one allocator shared along the graph and once with a read-only upstream allocator,
// where the filter (which declares that it modifies data) gets its own and each sample is
// copied, with a plain memcpy of the same frames as the bound. Prints figures only.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "baseclasses/ComInitScope.h"
#include "common/Guids.h"
#include "dynrate/FilterModule.h"
#include "dynrate/GraphPins.h"
#include "dynrate/MessageText.h"
#include "dynrate/OwnFilter.h"
#include "dynrate/SyntheticClipSource.h"
#include "dynrate/TimelineSink.h"

// qedit's class id; the mingw headers lack it, libstrmiids has it.
EXTERN_C const CLSID CLSID_SampleGrabber;

using Microsoft::WRL::ComPtr;

namespace {

constexpr long kFrames = 240;
constexpr int kRounds = 5;
constexpr long kBuffers = 4;
constexpr double kFilterRate = 2.0;
constexpr DWORD kRunTimeoutMs = 120000;

enum class Middle { None, SampleGrabber, RateFilter };
enum class Allocation { Shared, Copy };

const char* MiddleText(Middle middle) {
    switch (middle) {
    case Middle::None:
        return "source -> sink";
    case Middle::SampleGrabber:
        return "source -> Sample Grabber -> sink";
    default:
        return "source -> rate filter -> sink";
    }
}

SyntheticClip BenchClip() {
    SyntheticClip clip;
    clip.width = 1920;
    clip.height = 1080;
    clip.frames = kFrames;
    return clip;
}

// Arrival times at the sink: the steady rate between the first and the last frame,
// without the graph's start-up.
struct ArrivalClock {
    long frames = 0;
    double first = 0.0;
    double last = 0.0;
    double FramesPerSecond() const {
        return frames > 1 && last > first ? (frames - 1) / (last - first) : 0.0;
    }
};

class CGraphBench {
public:
    bool Init() {
        std::string error;
        if (FAILED(m_module.Load(&error))) {
            std::fprintf(stderr, "bench_graph: %s\n", error.c_str());
            return false;
        }
        return true;
    }

    // One run of the whole clip; 0 when the graph cannot be built or run.
    double Run(Middle middle, Allocation allocation) {
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&graph));
        if (FAILED(hr)) {
            return Failed("the filter graph manager", hr);
        }
        CSyntheticClipSource* source = nullptr;
        CTimelineSink* sink = nullptr;
        ComPtr<IBaseFilter> sourceFilter;
        ComPtr<IBaseFilter> sinkFilter;
        if (FAILED(hr = CreateOwnFilter(&source, &sourceFilter)) ||
            FAILED(hr = CreateOwnFilter(&sink, &sinkFilter))) {
            return Failed("the source or the sink", hr);
        }
        source->SetClip(BenchClip());
        source->SetPainting(ClipPainting::OncePerBuffer);
        source->SetBufferCount(kBuffers);
        source->SetReadOnlySamples(allocation == Allocation::Copy);
        ArrivalClock arrivals;
        sink->SetObserver([&arrivals](const SampleTimes&) {
            arrivals.last = NowSeconds();
            if (arrivals.frames++ == 0) {
                arrivals.first = arrivals.last;
            }
        });
        ComPtr<IBaseFilter> middleFilter;
        hr = CreateMiddle(middle, &middleFilter);
        if (FAILED(hr)) {
            return Failed(MiddleText(middle), hr);
        }
        graph->AddFilter(sourceFilter.Get(), L"Source");
        graph->AddFilter(sinkFilter.Get(), L"Sink");
        if (middleFilter) {
            graph->AddFilter(middleFilter.Get(), L"Middle");
            hr = ConnectFilters(graph.Get(), sourceFilter.Get(), middleFilter.Get());
            if (SUCCEEDED(hr)) {
                hr = ConnectFilters(graph.Get(), middleFilter.Get(), sinkFilter.Get());
            }
        } else {
            hr = ConnectFilters(graph.Get(), sourceFilter.Get(), sinkFilter.Get());
        }
        if (FAILED(hr)) {
            return Failed("connecting", hr);
        }
        hr = PlayWithoutClock(graph.Get());
        if (FAILED(hr)) {
            return Failed("playing", hr);
        }
        return arrivals.FramesPerSecond();
    }

private:
    HRESULT CreateMiddle(Middle middle, ComPtr<IBaseFilter>* filter) {
        if (middle == Middle::SampleGrabber) {
            return CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
        }
        if (middle != Middle::RateFilter) {
            return S_OK;
        }
        std::string error;
        HRESULT hr = m_module.CreateFilter(filter, &error);
        ComPtr<IQMVDynRateCtrl> control;
        if (SUCCEEDED(hr)) {
            hr = filter->As(&control);
        }
        if (SUCCEEDED(hr)) {
            hr = control->put_Enable(VARIANT_TRUE);
        }
        if (SUCCEEDED(hr)) {
            hr = control->put_Rate(kFilterRate);
        }
        return hr;
    }

    static HRESULT PlayWithoutClock(IGraphBuilder* graph) {
        ComPtr<IMediaFilter> mediaFilter;
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&mediaFilter));
        if (SUCCEEDED(hr)) {
            hr = mediaFilter->SetSyncSource(nullptr);
        }
        if (SUCCEEDED(hr)) {
            hr = graph->QueryInterface(IID_PPV_ARGS(&control));
        }
        if (SUCCEEDED(hr)) {
            // mingw's headers give IMediaEvent no __uuidof.
            hr = graph->QueryInterface(IID_IMediaEvent,
                                       reinterpret_cast<void**>(events.GetAddressOf()));
        }
        if (SUCCEEDED(hr)) {
            hr = control->Run();
        }
        if (FAILED(hr)) {
            return hr;
        }
        long code = 0;
        hr = events->WaitForCompletion(static_cast<long>(kRunTimeoutMs), &code);
        control->Stop();
        return FAILED(hr) ? hr : code == EC_COMPLETE ? S_OK : E_FAIL;
    }

    static double Failed(const char* what, HRESULT hr) {
        std::fprintf(stderr, "bench_graph: %s failed (%s)\n", what, ResultText(hr).c_str());
        return 0.0;
    }

    CFilterModule m_module;
};

// A plain copy of each frame, from a ring of `buffers` painted buffers into a ring of as
// many others. With one buffer each side the data stay as warm as they can, the best case
// for any copy; a synchronous graph whose allocator hands the last freed buffer out again
// is close to it.
double MemcpyFramesPerSecond(long buffers) {
    const SyntheticClip clip = BenchClip();
    const size_t bytes = clip.FrameBytes();
    std::vector<std::vector<BYTE>> from(static_cast<size_t>(buffers), std::vector<BYTE>(bytes));
    std::vector<std::vector<BYTE>> to(static_cast<size_t>(buffers), std::vector<BYTE>(bytes, 1));
    for (long i = 0; i < buffers; ++i) {
        clip.PaintFrame(from[static_cast<size_t>(i)].data(), i);
    }
    const double start = NowSeconds();
    for (long frame = 0; frame < kFrames; ++frame) {
        const size_t slot = static_cast<size_t>(frame % buffers);
        std::memcpy(to[slot].data(), from[slot].data(), bytes);
    }
    const double elapsed = NowSeconds() - start;
    // Keeps the copies observable.
    volatile BYTE sink = to[0][bytes / 2];
    (void)sink;
    return elapsed > 0.0 ? kFrames / elapsed : 0.0;
}

void PrintFigure(const char* what, double fps) {
    if (fps > 0.0) {
        std::printf("  %-44s %9.1f %10.3f\n", what, fps, 1000.0 / fps);
    } else {
        std::printf("  %-44s %9s %10s\n", what, "failed", "-");
    }
}

void PrintRatio(const char* what, double numerator, double denominator) {
    if (numerator > 0.0 && denominator > 0.0) {
        std::printf("  %-44s %9.2f\n", what, numerator / denominator);
    }
}

} // namespace

int main() {
    CComInitScope com;
    CGraphBench bench;
    if (!bench.Init()) {
        return 1;
    }
    const Middle middles[] = {Middle::None, Middle::SampleGrabber, Middle::RateFilter};
    const Allocation allocations[] = {Allocation::Shared, Allocation::Copy};
    // Best of the rounds; the rounds interleave the graphs so each sees the same machine.
    double best[2][3] = {};
    double memcpyBest = 0.0;
    double memcpyRing = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        for (int a = 0; a < 2; ++a) {
            for (int m = 0; m < 3; ++m) {
                best[a][m] = std::max(best[a][m], bench.Run(middles[m], allocations[a]));
            }
        }
        memcpyBest = std::max(memcpyBest, MemcpyFramesPerSecond(1));
        memcpyRing = std::max(memcpyRing, MemcpyFramesPerSecond(kBuffers));
    }

    const SyntheticClip clip = BenchClip();
    std::printf("Graph throughput: %ldx%ld YUY2, %lu bytes a frame, %ld frames a run, no clock, "
                "best of %d\n",
                clip.width, clip.height, static_cast<unsigned long>(clip.FrameBytes()), kFrames,
                kRounds);
    std::printf("  %-44s %9s %10s\n", "", "frames/s", "ms/frame");
    const char* allocationText[] = {"shared allocator (one along the graph)",
                                    "copy case (read-only upstream allocator)"};
    for (int a = 0; a < 2; ++a) {
        std::printf("%s\n", allocationText[a]);
        for (int m = 0; m < 3; ++m) {
            PrintFigure(MiddleText(middles[m]), best[a][m]);
        }
        if (a == 1) {
            PrintFigure("memcpy of each frame, 1 buffer (the bound)", memcpyBest);
            PrintFigure("memcpy of each frame, ring of 4 buffers", memcpyRing);
        }
        PrintRatio("ratio rate filter / direct", best[a][2], best[a][0]);
        PrintRatio("ratio rate filter / Sample Grabber", best[a][2], best[a][1]);
        if (a == 1) {
            PrintRatio("ratio rate filter / memcpy bound", best[a][2], memcpyBest);
        }
    }
    return 0;
}
