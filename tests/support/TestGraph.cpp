/*
 * Creates the platform's filter graph manager and takes away its reference clock. COM must already
 * be initialised on the calling thread.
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

HRESULT RunWithoutClock(IGraphBuilder* graph) {
    ComPtr<IMediaFilter> mediaFilter;
    const HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&mediaFilter));
    if (FAILED(hr)) {
        return hr;
    }
    // An explicit null also stops the graph manager from choosing a default clock.
    return mediaFilter->SetSyncSource(nullptr);
}
