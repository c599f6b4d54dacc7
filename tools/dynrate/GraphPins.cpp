/*
 * Joins filters by their first pins and walks a connected graph to describe it. Both functions
 * look at one pin per direction, so further outputs of a filter are neither connected nor listed.
 */
#include "dynrate/GraphPins.h"

#include "dynrate/MessageText.h"
#include "platform/AdoptReference.h"

using Microsoft::WRL::ComPtr;

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    const ComPtr<IPin> output = FirstPin(from, PINDIR_OUTPUT);
    const ComPtr<IPin> input = FirstPin(to, PINDIR_INPUT);
    if (!output || !input) {
        return VFW_E_NOT_FOUND;
    }
    return graph->Connect(output.Get(), input.Get());
}

std::string DescribeChain(IBaseFilter* source) {
    std::string chain;
    ComPtr<IBaseFilter> filter = source;
    // A graph is finite, but a bad one could loop; no real chain is this long.
    for (int step = 0; filter && step < 32; ++step) {
        FILTER_INFO info = {};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            // QueryFilterInfo adds a reference to the graph it reports; without this Release the
            // graph would leak.
            if (info.pGraph != nullptr) {
                info.pGraph->Release();
            }
            chain += (chain.empty() ? "" : " -> ") + NarrowText(info.achName);
        }
        ComPtr<IPin> output = FirstPin(filter.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> peer;
        PIN_INFO peerInfo = {};
        // An unconnected output fails here, which ends the chain normally.
        if (!output || FAILED(output->ConnectedTo(&peer)) ||
            FAILED(peer->QueryPinInfo(&peerInfo))) {
            break;
        }
        // QueryPinInfo returned pFilter with a reference, which `filter` takes over.
        filter = AdoptReference(peerInfo.pFilter);
    }
    return chain;
}
