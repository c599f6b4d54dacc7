/*
 * Wraps the few DirectShow graph steps the tests share: creating the graph manager, finding a pin
 * by direction and taking the clock away. COM must be initialised on the calling thread before a
 * graph is created.
 */
#include "support/TestGraph.h"

using Microsoft::WRL::ComPtr;

ComPtr<IGraphBuilder> CreateFilterGraph() {
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&graph)))) {
        return nullptr;
    }
    return graph;
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins))) {
        return nullptr;
    }
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the pin of the previous pass before the next one is written, so
    // no reference leaks.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            return pin;
        }
    }
    return nullptr;
}

HRESULT RunWithoutClock(IGraphBuilder* graph) {
    ComPtr<IMediaFilter> mediaFilter;
    const HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&mediaFilter));
    if (FAILED(hr)) {
        return hr;
    }
    return mediaFilter->SetSyncSource(nullptr);
}
