// Plays a video file through the rate-control filter: source -> decoder -> filter ->
// renderer. Starts at 2x, slows to 0.5x while running and reads the adjusted duration.
// Needs the registered QMVDynRateCtrl.dll and, in one source file of the program,
// <initguid.h> included before QMVDynRateCtrl_h.h.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "QMVDynRateCtrl_h.h"

using Microsoft::WRL::ComPtr;

// The first pin of `filter` that points in `direction`.
static ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(&pins))) {
        return nullptr;
    }
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            return pin;
        }
    }
    return nullptr;
}

// `inputDuration` in 100 ns units; answers the output duration at the rate in force.
// `renderer`, when given, is the one Render connects the filter to instead of choosing one.
HRESULT PlayAtChangingRate(const wchar_t* file, LONGLONG inputDuration, LONGLONG* adjustedDuration,
                           IBaseFilter* renderer = nullptr) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IBaseFilter> source;
    hr = graph->AddSourceFilter(file, L"Source", &source);
    if (FAILED(hr)) {
        return hr;
    }
    // Never inserted automatically: create it and add it by hand.
    ComPtr<IBaseFilter> rateFilter;
    hr = CoCreateInstance(CLSID_QMVDynRateCtrl, nullptr, CLSCTX_INPROC_SERVER,
                          IID_PPV_ARGS(&rateFilter));
    if (FAILED(hr)) {
        return hr;
    }
    hr = graph->AddFilter(rateFilter.Get(), L"Rate control");
    if (FAILED(hr)) {
        return hr;
    }
    // Render tries the filters already in the graph first.
    if (renderer != nullptr) {
        hr = graph->AddFilter(renderer, L"Renderer");
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Connect puts the splitter and the decoder in front of the filter; Render adds the
    // renderer behind it.
    const ComPtr<IPin> sourceOut = FirstPin(source.Get(), PINDIR_OUTPUT);
    const ComPtr<IPin> rateIn = FirstPin(rateFilter.Get(), PINDIR_INPUT);
    const ComPtr<IPin> rateOut = FirstPin(rateFilter.Get(), PINDIR_OUTPUT);
    if (!sourceOut || !rateIn || !rateOut) {
        return VFW_E_NOT_FOUND;
    }
    hr = graph->Connect(sourceOut.Get(), rateIn.Get());
    if (FAILED(hr)) {
        return hr;
    }
    hr = graph->Render(rateOut.Get());
    if (FAILED(hr)) {
        return hr;
    }

    ComPtr<IQMVDynRateCtrl> rate;
    hr = rateFilter.As(&rate);
    if (FAILED(hr)) {
        return hr;
    }
    hr = rate->put_Enable(VARIANT_TRUE);
    if (FAILED(hr)) {
        return hr;
    }
    // S_FALSE is a success code: the rate was out of range (0.01 to 10) and was not taken.
    hr = rate->put_Rate(2.0);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : E_INVALIDARG;
    }
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    hr = graph.As(&control);
    if (SUCCEEDED(hr)) {
        hr =
            graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
    }
    if (FAILED(hr)) {
        return hr;
    }
    hr = control->Run();
    if (FAILED(hr)) {
        control->Stop();
        return hr;
    }
    long eventCode = 0;
    events->WaitForCompletion(200, &eventCode);
    // While running: the time line goes on from the last sample at the new rate.
    hr = rate->put_Rate(0.5);
    if (SUCCEEDED(hr)) {
        *adjustedDuration = inputDuration;
        hr = rate->GetAdjustedDuration(adjustedDuration);
    }
    // Reset to the defaults is refused while the graph runs.
    if (SUCCEEDED(hr) && rate->ResetToDefaultsEx(QMVDynRate_APILEVEL_1) != VFW_E_WRONG_STATE) {
        hr = E_UNEXPECTED;
    }
    if (SUCCEEDED(hr)) {
        hr = events->WaitForCompletion(static_cast<LONG>(INFINITE), &eventCode);
    }
    control->Stop();
    return hr;
}
