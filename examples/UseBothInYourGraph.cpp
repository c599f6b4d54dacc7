// Plays a file with sound through both rate filters: the splitter's picture through the
// video rate filter, its sound through the audio tempo filter, each to its renderer. The two
// filters of one graph link by themselves: the rate is set once, on the video filter, and
// changed while running on the audio filter; both streams follow each change.
// Usage: UseBothInYourGraph <file> [null]; "null" renders both streams to Null Renderers,
// for a machine without a sound device or a video window. Prints both filters' rates and
// both streams' positions. Exit codes: 0 played, 1 failed (what and how to fix it printed),
// 2 bad command line. Needs QMVDynRateCtrl.dll and QMAAudioTempo.dll registered.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>

// This program's one source file defines the GUIDs of the filters' header.
#include <initguid.h>

#include "QMVDynRateCtrl_h.h"

using Microsoft::WRL::ComPtr;

// In strmiids, not declared by the headers.
EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

constexpr double kFirstRate = 2.0;
constexpr double kSecondRate = 3.0;
constexpr DWORD kMsBeforeChange = 1000;
constexpr double kUnitsPerSecond = 1e7;

struct BothFiltersGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> video;
    ComPtr<IBaseFilter> audio;
};

HRESULT Failed(const char* what, HRESULT hr, const char* fix = "") {
    std::printf("UseBothInYourGraph: %s failed (0x%08lX)%s\n", what, static_cast<unsigned long>(hr),
                fix);
    return hr;
}

// The first pin of `filter` that points in `direction` (and is not connected, if `freeOnly`).
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, bool freeOnly = false) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(&pins))) {
        return nullptr;
    }
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction &&
            (!freeOnly || pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED)) {
            return pin;
        }
    }
    return nullptr;
}

// The filter at the other end of `filter`'s first pin that points in `direction`.
ComPtr<IBaseFilter> Neighbour(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IPin> peer;
    PIN_INFO info{};
    const ComPtr<IPin> pin = FirstPin(filter, direction);
    if (!pin || FAILED(pin->ConnectedTo(&peer)) || FAILED(peer->QueryPinInfo(&info))) {
        return nullptr;
    }
    ComPtr<IBaseFilter> neighbour;
    neighbour.Attach(info.pFilter);
    return neighbour;
}

// The sound is the splitter's free output pin: walk up from the video filter to it.
HRESULT ConnectSound(IGraphBuilder* graph, IBaseFilter* video, IBaseFilter* audio) {
    const ComPtr<IPin> audioIn = FirstPin(audio, PINDIR_INPUT);
    for (ComPtr<IBaseFilter> filter = Neighbour(video, PINDIR_INPUT); filter;
         filter = Neighbour(filter.Get(), PINDIR_INPUT)) {
        const ComPtr<IPin> free = FirstPin(filter.Get(), PINDIR_OUTPUT, true);
        if (free && audioIn && SUCCEEDED(graph->Connect(free.Get(), audioIn.Get()))) {
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT AddNew(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name,
               ComPtr<IBaseFilter>* filter) {
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(filter->GetAddressOf()));
    if (FAILED(hr)) {
        return hr;
    }
    return graph->AddFilter(filter->Get(), name);
}

// Neither filter is inserted automatically: both go in by hand, the splitter and the
// decoders come with Connect, the renderers with Render (the Null Renderers when given).
HRESULT Build(const wchar_t* file, bool nullRenderers, BothFiltersGraph* both) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&both->graph));
    if (FAILED(hr)) {
        return Failed("creating the filter graph", hr);
    }
    ComPtr<IBaseFilter> source;
    hr = both->graph->AddSourceFilter(file, L"Source", &source);
    if (FAILED(hr)) {
        return Failed("opening the file", hr, ": check the path and that it is a media file");
    }
    CLSID audioClass{};
    const char* notRegistered = ": register QMVDynRateCtrl.dll and QMAAudioTempo.dll (regsvr32)";
    hr = CLSIDFromProgID(L"QMAAudioTempo.AudioTempo", &audioClass);
    if (SUCCEEDED(hr)) {
        hr = AddNew(both->graph.Get(), CLSID_QMVDynRateCtrl, L"Video rate", &both->video);
    }
    if (SUCCEEDED(hr)) {
        hr = AddNew(both->graph.Get(), audioClass, L"Audio tempo", &both->audio);
    }
    if (FAILED(hr)) {
        return Failed("creating the rate filters", hr, notRegistered);
    }
    // Render tries the filters already in the graph first.
    ComPtr<IBaseFilter> videoOut;
    ComPtr<IBaseFilter> audioOut;
    if (nullRenderers) {
        hr = AddNew(both->graph.Get(), CLSID_NullRenderer, L"Video out", &videoOut);
        if (SUCCEEDED(hr)) {
            hr = AddNew(both->graph.Get(), CLSID_NullRenderer, L"Audio out", &audioOut);
        }
        if (FAILED(hr)) {
            return Failed("creating the Null Renderers", hr);
        }
    }
    const ComPtr<IPin> sourceOut = FirstPin(source.Get(), PINDIR_OUTPUT);
    const ComPtr<IPin> videoIn = FirstPin(both->video.Get(), PINDIR_INPUT);
    hr = sourceOut && videoIn ? both->graph->Connect(sourceOut.Get(), videoIn.Get()) : E_POINTER;
    if (FAILED(hr)) {
        return Failed("connecting the picture", hr, ": has the file a video stream?");
    }
    hr = ConnectSound(both->graph.Get(), both->video.Get(), both->audio.Get());
    if (FAILED(hr)) {
        return Failed("connecting the sound", hr, ": has the file an audio stream?");
    }
    hr = both->graph->Render(FirstPin(both->video.Get(), PINDIR_OUTPUT).Get());
    if (SUCCEEDED(hr)) {
        hr = both->graph->Render(FirstPin(both->audio.Get(), PINDIR_OUTPUT).Get());
    }
    if (FAILED(hr)) {
        return Failed("rendering", hr, ": try the \"null\" argument");
    }
    return S_OK;
}

HRESULT RateControl(IBaseFilter* filter, ComPtr<IQMVDynRateCtrl>* rate) {
    return filter->QueryInterface(IID_PPV_ARGS(rate->GetAddressOf()));
}

// Sets the rate on one filter and prints what both answer: the other follows.
HRESULT SetRate(IQMVDynRateCtrl* on, const char* onName, IQMVDynRateCtrl* other, double rate) {
    // S_FALSE is a success code: the rate was out of range (0.01 to 10) and was not taken.
    HRESULT hr = on->put_Rate(rate);
    if (hr != S_OK) {
        return Failed("setting the rate", FAILED(hr) ? hr : E_INVALIDARG);
    }
    double linked = 0;
    hr = other->get_Rate(&linked);
    if (FAILED(hr)) {
        return Failed("reading the rate", hr);
    }
    std::printf("rate %g set on the %s filter, the other one reads %g\n", rate, onName, linked);
    return S_OK;
}

// A stream's position, as its renderer answers it: the start of the last sample it received,
// in the rate filter's output time.
double StreamPosition(IBaseFilter* rateFilter) {
    const ComPtr<IBaseFilter> renderer = Neighbour(rateFilter, PINDIR_OUTPUT);
    ComPtr<IMediaSeeking> seeking;
    LONGLONG position = -1;
    if (renderer && SUCCEEDED(renderer.As(&seeking))) {
        seeking->GetCurrentPosition(&position);
    }
    return static_cast<double>(position) / kUnitsPerSecond;
}

// A stream's duration in output time, as the rate filter's output pin answers it.
double StreamDuration(IBaseFilter* rateFilter) {
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = -1;
    if (SUCCEEDED(FirstPin(rateFilter, PINDIR_OUTPUT).As(&seeking))) {
        seeking->GetDuration(&duration);
    }
    return static_cast<double>(duration) / kUnitsPerSecond;
}

void PrintPositions(const char* when, const BothFiltersGraph& both) {
    std::printf("%s: video at %.3f s of %.3f s, audio at %.3f s of %.3f s\n", when,
                StreamPosition(both.video.Get()), StreamDuration(both.video.Get()),
                StreamPosition(both.audio.Get()), StreamDuration(both.audio.Get()));
}

HRESULT Play(const BothFiltersGraph& both) {
    ComPtr<IQMVDynRateCtrl> videoRate;
    ComPtr<IQMVDynRateCtrl> audioRate;
    HRESULT hr = RateControl(both.video.Get(), &videoRate);
    if (SUCCEEDED(hr)) {
        hr = RateControl(both.audio.Get(), &audioRate);
    }
    if (SUCCEEDED(hr)) {
        hr = videoRate->put_Enable(VARIANT_TRUE);
    }
    if (FAILED(hr)) {
        return Failed("enabling the filters", hr);
    }
    // Once, on one filter: the audio filter follows through the link.
    hr = SetRate(videoRate.Get(), "video", audioRate.Get(), kFirstRate);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    hr = both.graph.As(&control);
    if (SUCCEEDED(hr)) {
        hr = both.graph->QueryInterface(IID_IMediaEvent,
                                        reinterpret_cast<void**>(events.GetAddressOf()));
    }
    if (FAILED(hr)) {
        return Failed("asking for the graph's control", hr);
    }
    hr = control->Run();
    if (FAILED(hr)) {
        control->Stop();
        return Failed("running the graph", hr);
    }
    long eventCode = 0;
    events->WaitForCompletion(static_cast<LONG>(kMsBeforeChange), &eventCode);
    PrintPositions("before the change", both);
    // While running, on the other filter: both streams change at one point of input time.
    hr = SetRate(audioRate.Get(), "audio", videoRate.Get(), kSecondRate);
    if (SUCCEEDED(hr)) {
        hr = events->WaitForCompletion(static_cast<LONG>(INFINITE), &eventCode);
    }
    PrintPositions("at the end", both);
    control->Stop();
    return hr;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::wcscmp(argv[2], L"null") != 0)) {
        std::printf("usage: UseBothInYourGraph <file> [null]\n");
        return 2;
    }
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        Failed("starting COM", hr);
        return 1;
    }
    {
        BothFiltersGraph both;
        hr = Build(argv[1], argc == 3, &both);
        if (SUCCEEDED(hr)) {
            hr = Play(both);
        }
    }
    CoUninitialize();
    return FAILED(hr) ? 1 : 0;
}
