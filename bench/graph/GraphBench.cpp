// Frames per second of 1080p YUY2 through source -> rate filter -> sink in the platform's
// filter graph manager without a clock, beside source -> sink connected directly and the
// platform's Sample Grabber in the filter's place, in interleaved rounds. Once with one
// allocator shared along the graph and once with a read-only upstream allocator, where the
// filter (which declares that it modifies data) gets its own and copies each sample; each
// with frames left untouched after their first painting and with the source writing every
// frame. The copy case's bound is the direct connection plus a copy of each frame through
// a ring of as many buffers as the allocator has. Then a raw AVI through the platform's
// File Source and AVI Splitter, a long run of small frames, and the quality thread's
// processor use at rates up to and above 3. Prints figures only. An argument runs one part:
// throughput, file [clip path], long or quality.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchStats.h"
#include "FileFedBench.h"
#include "MiddleFilter.h"
#include "baseclasses/FrameCopy.h"
#include "dynrate/FilterModule.h"
#include "dynrate/GraphPins.h"
#include "dynrate/MessageText.h"
#include "dynrate/OwnFilter.h"
#include "dynrate/SyntheticClipSource.h"
#include "dynrate/TimelineSink.h"
#include "platform/ComInitScope.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr long kFrames = 240;
constexpr int kRounds = 7;
constexpr long kBuffers = 4;
constexpr double kFilterRate = 2.0;
constexpr DWORD kRunTimeoutMs = 600000;
constexpr long kLongRunFrames = 100000;
constexpr long kLongRunBlock = 10000;
// Thread times come in scheduler ticks (10 ms under Wine): a 10 s window resolves 0.1%.
constexpr DWORD kQualityWindowMs = 10000;

enum class Allocation { Shared, Copy };

struct RunSetup {
    Middle middle = Middle::RateFilter;
    Allocation allocation = Allocation::Shared;
    ClipPainting painting = ClipPainting::OncePerBuffer;
    SyntheticClip clip;
    double rate = kFilterRate;
    // Called on the sink's thread for each arrival, with its index.
    std::function<void(long)> onArrival;
    // Called while the graph still runs after the last frame.
    std::function<void()> afterCompletion;
};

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

// Small frames, so the per-sample cost shows rather than the bytes.
SyntheticClip LongRunClip() {
    SyntheticClip clip;
    clip.width = 64;
    clip.height = 64;
    clip.frames = kLongRunFrames;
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

    // One run of the whole clip at 1080p; frames per second, 0 when the graph cannot be
    // built or run.
    double Run(Middle middle, Allocation allocation, ClipPainting painting) {
        ArrivalClock arrivals;
        RunSetup setup;
        setup.middle = middle;
        setup.allocation = allocation;
        setup.painting = painting;
        setup.clip = BenchClip();
        setup.onArrival = [&arrivals](long) {
            arrivals.last = NowSeconds();
            if (arrivals.frames++ == 0) {
                arrivals.first = arrivals.last;
            }
        };
        return SUCCEEDED(Play(setup)) ? arrivals.FramesPerSecond() : 0.0;
    }

    CFilterModule& Module() { return m_module; }

    HRESULT Play(const RunSetup& setup) {
        const Middle middle = setup.middle;
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&graph));
        if (FAILED(hr)) {
            return Failed("the filter graph manager", hr);
        }
        long arrived = 0;
        CSyntheticClipSource* source = nullptr;
        CTimelineSink* sink = nullptr;
        ComPtr<IBaseFilter> sourceFilter;
        ComPtr<IBaseFilter> sinkFilter;
        if (FAILED(hr = CreateOwnFilter(&source, &sourceFilter)) ||
            FAILED(hr = CreateOwnFilter(&sink, &sinkFilter))) {
            return Failed("the source or the sink", hr);
        }
        source->SetClip(setup.clip);
        source->SetPainting(setup.painting);
        source->SetBufferCount(kBuffers);
        source->SetReadOnlySamples(setup.allocation == Allocation::Copy);
        sink->SetObserver([&setup, &arrived](const SampleTimes&) {
            if (setup.onArrival) {
                setup.onArrival(arrived);
            }
            ++arrived;
        });
        ComPtr<IBaseFilter> middleFilter;
        hr = CreateMiddle(m_module, middle, setup.rate, &middleFilter);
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
        hr = PlayWithoutClock(graph.Get(), setup.afterCompletion);
        if (FAILED(hr)) {
            return Failed("playing", hr);
        }
        return S_OK;
    }

private:
    static HRESULT PlayWithoutClock(IGraphBuilder* graph,
                                    const std::function<void()>& afterCompletion) {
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
        if (SUCCEEDED(hr) && afterCompletion) {
            afterCompletion();
        }
        control->Stop();
        return FAILED(hr) ? hr : code == EC_COMPLETE ? S_OK : E_FAIL;
    }

    static HRESULT Failed(const char* what, HRESULT hr) {
        std::fprintf(stderr, "bench_graph: %s failed (%s)\n", what, ResultText(hr).c_str());
        return FAILED(hr) ? hr : E_FAIL;
    }

    CFilterModule m_module;
};

// A copy of each frame from a ring of `kBuffers` painted buffers into a ring of as many
// others, as the filter's copy goes from the upstream allocator's buffers into its own.
// The buffers are allocated once and reused each round.
class CCopyRing {
public:
    CCopyRing() : m_bytes(BenchClip().FrameBytes()) {
        const SyntheticClip clip = BenchClip();
        for (long i = 0; i < kBuffers; ++i) {
            m_from.emplace_back(m_bytes + 64);
            m_to.emplace_back(m_bytes + 64, BYTE{1});
            clip.PaintFrame(Aligned(m_from.back()), i);
        }
    }

    double FramesPerSecond(bool streaming) {
        const double start = NowSeconds();
        for (long frame = 0; frame < kFrames; ++frame) {
            const size_t slot = static_cast<size_t>(frame % kBuffers);
            BYTE* to = Aligned(m_to[slot]);
            const BYTE* from = Aligned(m_from[slot]);
            if (streaming) {
                CopyFrameBytes(to, from, m_bytes);
            } else {
                std::memcpy(to, from, m_bytes);
            }
        }
        const double elapsed = NowSeconds() - start;
        // Keeps the copies observable.
        volatile BYTE sink = Aligned(m_to[0])[m_bytes / 2];
        (void)sink;
        return elapsed > 0.0 ? kFrames / elapsed : 0.0;
    }

private:
    static BYTE* Aligned(std::vector<BYTE>& buffer) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.data());
        return buffer.data() + ((64 - (address & 63u)) & 63u);
    }

    size_t m_bytes;
    std::vector<std::vector<BYTE>> m_from;
    std::vector<std::vector<BYTE>> m_to;
};

// Frames per second of `frames` frames as ms per frame.
double UsPerFrame(double fps) {
    return fps > 0.0 ? 1000000.0 / fps : 0.0;
}

std::vector<double> UsSeries(const std::vector<double>& fps) {
    std::vector<double> us;
    for (double f : fps) {
        us.push_back(UsPerFrame(f));
    }
    return us;
}

// The copy case's bound in frames per second: a direct connection's frame time plus a
// ring copy's frame time, round by round.
std::vector<double> BoundSeries(const std::vector<double>& directFps,
                                const std::vector<double>& copyFps) {
    std::vector<double> bound;
    for (size_t i = 0; i < directFps.size() && i < copyFps.size(); ++i) {
        bound.push_back(directFps[i] > 0.0 && copyFps[i] > 0.0
                            ? 1.0 / (1.0 / directFps[i] + 1.0 / copyFps[i])
                            : 0.0);
    }
    return bound;
}

void ThroughputRounds(CGraphBench& bench) {
    const Middle middles[] = {Middle::None, Middle::SampleGrabber, Middle::RateFilter};
    const Allocation allocations[] = {Allocation::Shared, Allocation::Copy};
    const ClipPainting paintings[] = {ClipPainting::OncePerBuffer, ClipPainting::EveryFrame};
    // fps[allocation][painting][middle][round]
    std::vector<double> fps[2][2][3];
    std::vector<double> memcpyRing;
    std::vector<double> streamingRing;
    CCopyRing ring;
    for (int round = 0; round < kRounds; ++round) {
        for (int a = 0; a < 2; ++a) {
            for (int p = 0; p < 2; ++p) {
                for (int m = 0; m < 3; ++m) {
                    fps[a][p][m].push_back(bench.Run(middles[m], allocations[a], paintings[p]));
                }
            }
        }
        memcpyRing.push_back(ring.FramesPerSecond(false));
        streamingRing.push_back(ring.FramesPerSecond(true));
    }

    const SyntheticClip clip = BenchClip();
    std::printf("graph: %ldx%ld YUY2, %lu bytes a frame, %ld frames a run, no clock, "
                "%d interleaved rounds, median [min .. max]\n",
                clip.width, clip.height, static_cast<unsigned long>(clip.FrameBytes()), kFrames,
                kRounds);
    const char* allocationText[] = {"shared allocator", "copy case (read-only upstream)"};
    const char* paintingText[] = {"frames untouched", "source writes every frame"};
    char label[160];
    for (int a = 0; a < 2; ++a) {
        for (int p = 0; p < 2; ++p) {
            std::printf("%s, %s\n", allocationText[a], paintingText[p]);
            for (int m = 0; m < 3; ++m) {
                std::snprintf(label, sizeof label, "%s, us/frame", MiddleText(middles[m]));
                PrintSpreadRow(label, SpreadOf(UsSeries(fps[a][p][m])), "", 1);
            }
            PrintSpreadRow("ratio rate filter / direct (frames/s)",
                           SpreadOf(RoundRatios(fps[a][p][2], fps[a][p][0])), "", 2);
            PrintSpreadRow("ratio rate filter / Sample Grabber (frames/s)",
                           SpreadOf(RoundRatios(fps[a][p][2], fps[a][p][1])), "", 2);
            if (a == 1) {
                PrintSpreadRow(
                    "ratio rate filter / (direct + ring memcpy)",
                    SpreadOf(RoundRatios(fps[a][p][2], BoundSeries(fps[a][p][0], memcpyRing))), "",
                    2);
            }
        }
    }
    std::printf("copy of each frame through a ring of %ld buffers each side\n", kBuffers);
    PrintSpreadRow("memcpy, us/frame", SpreadOf(UsSeries(memcpyRing)), "", 1);
    PrintSpreadRow("filter's copy (streaming stores), us/frame", SpreadOf(UsSeries(streamingRing)),
                   "", 1);
    PrintSpreadRow("ratio filter's copy / memcpy (frames/s)",
                   SpreadOf(RoundRatios(streamingRing, memcpyRing)), "", 2);
}

// 100,000 small frames through the rate filter, timed block by block at the sink.
void LongRun(CGraphBench& bench) {
    std::vector<double> marks;
    RunSetup setup;
    setup.clip = LongRunClip();
    setup.onArrival = [&marks](long index) {
        if (index % kLongRunBlock == 0 || index == kLongRunFrames - 1) {
            marks.push_back(NowNs());
        }
    };
    const bool ok = SUCCEEDED(bench.Play(setup));
    std::printf("graph: long run, %ld frames of %ldx%ld through source -> rate filter -> sink, "
                "shared allocator\n",
                kLongRunFrames, setup.clip.width, setup.clip.height);
    if (!ok || marks.size() < 2) {
        std::printf("  failed\n");
        return;
    }
    std::vector<double> blocks;
    for (size_t i = 1; i < marks.size(); ++i) {
        const long first = static_cast<long>(i - 1) * kLongRunBlock;
        const long last = std::min<long>(static_cast<long>(i) * kLongRunBlock, kLongRunFrames - 1);
        const double ns = (marks[i] - marks[i - 1]) / static_cast<double>(last - first);
        blocks.push_back(ns);
        std::printf("  frames %6ld..%6ld  %8.0f ns/frame\n", first, last, ns);
    }
    PrintSpreadRow("ns/frame over the blocks", SpreadOf(blocks), "", 0);
}

// Processor time of every thread of this process, by thread id, in 100 ns units.
std::map<DWORD, ULONGLONG> ThreadTimes() {
    std::map<DWORD, ULONGLONG> times;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return times;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) {
            continue;
        }
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) {
            continue;
        }
        FILETIME created;
        FILETIME exited;
        FILETIME kernel;
        FILETIME user;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
            auto value = [](const FILETIME& t) {
                return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
            };
            times[entry.th32ThreadID] = value(kernel) + value(user);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return times;
}

// The share of a core used over a window by the threads the graph started (the quality
// thread among them, the source's having ended) while it runs on after its last frame.
void QualityThreadUse(CGraphBench& bench) {
    std::printf("graph: quality thread, processor use of the threads the graph started, over "
                "%lu ms after the last frame (%% of one core; one scheduler tick is %.2f%%)\n",
                static_cast<unsigned long>(kQualityWindowMs),
                100.0 * 0.010 / (kQualityWindowMs / 1000.0));
    const double rates[] = {1.0, 3.0, 5.0};
    for (double rate : rates) {
        const std::map<DWORD, ULONGLONG> existing = ThreadTimes();
        double share = -1.0;
        RunSetup setup;
        setup.clip = LongRunClip();
        setup.clip.frames = 25;
        setup.rate = rate;
        setup.afterCompletion = [&share, &existing] {
            const std::map<DWORD, ULONGLONG> before = ThreadTimes();
            const double start = NowSeconds();
            Sleep(kQualityWindowMs);
            const double elapsed = NowSeconds() - start;
            const std::map<DWORD, ULONGLONG> after = ThreadTimes();
            ULONGLONG used = 0;
            for (const auto& [id, time] : after) {
                const auto found = before.find(id);
                if (existing.count(id) == 0 && found != before.end()) {
                    used += time - found->second;
                }
            }
            share = 100.0 * (static_cast<double>(used) * 1e-7) / elapsed;
        };
        char label[80];
        std::snprintf(label, sizeof label, "rate %.1f, %% of a core", rate);
        if (SUCCEEDED(bench.Play(setup)) && share >= 0.0) {
            std::printf("  %-52s %10.3f\n", label, share);
        } else {
            std::printf("  %-52s %s\n", label, "failed");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    CComInitScope com;
    CGraphBench bench;
    if (!bench.Init()) {
        return 1;
    }
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "throughput") {
        ThroughputRounds(bench);
    }
    if (only.empty() || only == "file") {
        FileFedRounds(bench.Module(), FileFedClipPath(argc > 2 ? argv[2] : nullptr));
    }
    if (only.empty() || only == "long") {
        LongRun(bench);
    }
    if (only.empty() || only == "quality") {
        QualityThreadUse(bench);
    }
    return 0;
}
