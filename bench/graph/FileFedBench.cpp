/*
 * Plays one clip through three filter graphs that differ only in what sits between the splitter
 * and the Null Renderer, and prints the time per frame and the throughput ratios. FileFedRounds
 * drives it: for each round and middle, RunFile builds a fresh graph, asks the splitter for the
 * frame count, and divides the timed run by it. Failures go to stderr and come back as 0.0, which
 * the statistics helpers drop, so one bad run does not end the benchmark. COM must already be
 * initialized on the calling thread.
 */
#include "FileFedBench.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

#include "BenchClock.h"
#include "BenchStats.h"
#include "MiddleFilter.h"
#include "dynrate/GraphPins.h"
#include "dynrate/MessageText.h"

// The mingw headers declare no Null Renderer class id; libstrmiids has it.
EXTERN_C const CLSID CLSID_NullRenderer;

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kFileRounds = 7;
constexpr double kFileRate = 2.0;
// Applies separately to the wait for the pause and to the wait for the end of the stream.
constexpr DWORD kFileRunTimeoutMs = 600000;

const char* FileMiddleText(Middle middle) {
    switch (middle) {
    case Middle::None:
        return "splitter -> Null Renderer";
    case Middle::SampleGrabber:
        return "splitter -> Sample Grabber -> Null Renderer";
    default:
        return "splitter -> rate filter -> Null Renderer";
    }
}

// Always returns a failure code: a success value in hr becomes E_FAIL, so callers can return the
// result directly.
HRESULT Failed(const char* what, HRESULT hr) {
    std::fprintf(stderr, "bench_graph: file-fed case: %s failed (%s)\n", what,
                 ResultText(hr).c_str());
    return FAILED(hr) ? hr : E_FAIL;
}

// The number of frames the splitter will deliver: its stream's duration (asked of its own
// pin, which the rate filter does not convert) over the frame time.
long FrameCount(IBaseFilter* splitter) {
    const ComPtr<IPin> output = FirstPin(splitter, PINDIR_OUTPUT);
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    AM_MEDIA_TYPE type = {};
    if (!output || FAILED(output.As(&seeking)) || FAILED(seeking->GetDuration(&duration)) ||
        FAILED(output->ConnectionMediaType(&type))) {
        return 0;
    }
    REFERENCE_TIME frameTime = 0;
    // The format block may be read as a VIDEOINFOHEADER only if both its type and its size say so;
    // otherwise frameTime stays 0 and the count is 0.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        frameTime = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    }
    // ConnectionMediaType hands the format block and pUnk to the caller, so both are released
    // here, after the last read of the format.
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
    }
    // Adding half a frame time rounds to the nearest frame. With a duration of 10000000 and a
    // frame time of 333667 the quotient is 29.97, which plain division would cut to 29; this gives
    // 30.
    return frameTime > 0 ? static_cast<long>((duration + frameTime / 2) / frameTime) : 0;
}

// Builds File Source -> AVI Splitter -> middle -> Null Renderer.
HRESULT BuildFileGraph(CFilterModule& module, Middle middle, const std::wstring& clipPath,
                       IGraphBuilder* graph, ComPtr<IBaseFilter>* splitter) {
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IBaseFilter> middleFilter;
    HRESULT hr = graph->AddSourceFilter(clipPath.c_str(), L"File Source", &source);
    if (FAILED(hr)) {
        return Failed("opening the clip", hr);
    }
    hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER,
                          IID_PPV_ARGS(splitter->ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&renderer));
    }
    if (SUCCEEDED(hr)) {
        hr = CreateMiddle(module, middle, kFileRate, &middleFilter);
    }
    if (FAILED(hr)) {
        return Failed("creating the filters", hr);
    }
    graph->AddFilter(splitter->Get(), L"AVI Splitter");
    graph->AddFilter(renderer.Get(), L"Null Renderer");
    hr = ConnectFilters(graph, source.Get(), splitter->Get());
    // The upstream end of the chain so far; it moves to the middle filter if there is one, so the
    // final connection to the renderer is the same for all three graphs.
    IBaseFilter* last = splitter->Get();
    if (SUCCEEDED(hr) && middleFilter) {
        graph->AddFilter(middleFilter.Get(), L"Middle");
        hr = ConnectFilters(graph, last, middleFilter.Get());
        last = middleFilter.Get();
    }
    if (SUCCEEDED(hr)) {
        hr = ConnectFilters(graph, last, renderer.Get());
    }
    return FAILED(hr) ? Failed("connecting", hr) : S_OK;
}

// Pauses (the splitter starts reading and fills the pipeline), then times Run to the end of
// the stream.
HRESULT TimeRun(IGraphBuilder* graph, double* seconds) {
    ComPtr<IMediaFilter> mediaFilter;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&mediaFilter));
    if (SUCCEEDED(hr)) {
        // Without a clock the renderer does not wait for presentation times, so the run measures
        // throughput. This has to precede Pause, while the graph is stopped.
        hr = mediaFilter->SetSyncSource(nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = graph->QueryInterface(IID_PPV_ARGS(&control));
    }
    if (SUCCEEDED(hr)) {
        // mingw's headers give IMediaEvent no __uuidof.
        hr =
            graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
    }
    if (SUCCEEDED(hr)) {
        hr = control->Pause();
    }
    OAFilterState state = State_Stopped;
    if (SUCCEEDED(hr)) {
        // Pause can return before the transition is finished; waiting here keeps start-up out of
        // the timed part.
        hr = control->GetState(static_cast<LONG>(kFileRunTimeoutMs), &state);
    }
    const double start = NowSeconds();
    if (SUCCEEDED(hr)) {
        hr = control->Run();
    }
    long code = 0;
    if (SUCCEEDED(hr)) {
        hr = events->WaitForCompletion(static_cast<long>(kFileRunTimeoutMs), &code);
    }
    *seconds = NowSeconds() - start;
    // Reached after failures too, so a graph that was paused or started is stopped before its
    // release; control is null if its query failed.
    if (control) {
        control->Stop();
    }
    // A wait that succeeds can still report an abort, so only EC_COMPLETE counts as a full run.
    return FAILED(hr) ? hr : code == EC_COMPLETE ? S_OK : E_FAIL;
}

// One run of the clip; milliseconds a frame, 0 when the graph cannot be built or run.
double RunFile(CFilterModule& module, Middle middle, const std::wstring& clipPath, long* frames) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr)) {
        Failed("the filter graph manager", hr);
        return 0.0;
    }
    ComPtr<IBaseFilter> splitter;
    if (FAILED(BuildFileGraph(module, middle, clipPath, graph.Get(), &splitter))) {
        return 0.0;
    }
    *frames = FrameCount(splitter.Get());
    double seconds = 0.0;
    hr = TimeRun(graph.Get(), &seconds);
    if (FAILED(hr)) {
        Failed("playing", hr);
        return 0.0;
    }
    // For example, 3 seconds over 300 frames gives 10 ms a frame.
    return *frames > 0 ? 1000.0 * seconds / *frames : 0.0;
}

// Turns ms/frame into frames/ms, so the ratios compare speeds: 2 ms against 1 ms gives 0.5 / 1 =
// 0.5. A failed round stays as 0 to keep its index, because RoundRatios pairs the series by
// position.
std::vector<double> Inverse(const std::vector<double>& values) {
    std::vector<double> inverse;
    inverse.reserve(values.size());
    for (double v : values) {
        inverse.push_back(v > 0.0 ? 1.0 / v : 0.0);
    }
    return inverse;
}

} // namespace

std::wstring FileFedClipPath(const char* argument) {
    if (argument != nullptr) {
        // With -1 as the input length the result counts the terminating null: "a.avi" gives 6, and
        // the resize below leaves 5 characters. If the conversion fails, the one-character string
        // shrinks to an empty path.
        const int length = MultiByteToWideChar(CP_ACP, 0, argument, -1, nullptr, 0);
        std::wstring path(static_cast<size_t>(length > 0 ? length : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, argument, -1, &path[0], length);
        path.resize(path.size() - 1);
        return path;
    }
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A length of MAX_PATH means the name was cut off, so the folder is left empty.
    std::wstring folder(program, length < MAX_PATH ? length : 0);
    // Keeps the trailing separator. With no separator, npos + 1 wraps to 0 and the folder is
    // empty, leaving the clip name relative to the current directory.
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    return folder + QMV_BENCH_CLIP_NAME;
}

void FileFedRounds(CFilterModule& module, const std::wstring& clipPath) {
    if (GetFileAttributesW(clipPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("graph: file-fed case skipped: no clip %s; make it with "
                    "`cmake --build <build dir> --target bench_clip` or run ./scripts/bench.sh\n",
                    NarrowText(clipPath).c_str());
        return;
    }
    // The order fixes the indexes of ms used in the ratios below: 0 direct, 1 Sample Grabber, 2
    // rate filter.
    const Middle middles[] = {Middle::None, Middle::SampleGrabber, Middle::RateFilter};
    std::vector<double> ms[3];
    long frames = 0;
    for (int round = 0; round < kFileRounds; ++round) {
        // Running all three middles within each round spreads slow drift of the machine over them
        // and gives each ratio neighbouring runs.
        for (int m = 0; m < 3; ++m) {
            ms[m].push_back(RunFile(module, middles[m], clipPath, &frames));
        }
    }
    std::printf("graph: file-fed, File Source -> AVI Splitter -> ... , %ld frames of the clip, "
                "no clock, %d interleaved rounds, median [min .. max]\n",
                frames, kFileRounds);
    char label[160];
    for (int m = 0; m < 3; ++m) {
        std::snprintf(label, sizeof label, "%s, ms/frame", FileMiddleText(middles[m]));
        PrintSpreadRow(label, SpreadOf(ms[m]), "", 3);
    }
    PrintSpreadRow("ratio rate filter / direct (frames/s)",
                   SpreadOf(RoundRatios(Inverse(ms[2]), Inverse(ms[0]))), "", 2);
    PrintSpreadRow("ratio rate filter / Sample Grabber (frames/s)",
                   SpreadOf(RoundRatios(Inverse(ms[2]), Inverse(ms[1]))), "", 2);
}
