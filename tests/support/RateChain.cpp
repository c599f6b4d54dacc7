/*
 * Builds a chain of test source, optional rate filter and a given sink, and reports failures as
 * HRESULTs instead of test assertions. Build comes first, then Run, DeliverFrame and Stop, and
 * Release takes the graph apart.
 */
#include "support/RateChain.h"

#include "filter/DynRateCtrl.h"
#include "support/PushGraphFixture.h"
#include "support/TestGraph.h"
#include "support/TestVideoTypes.h"

using Microsoft::WRL::ComPtr;

CMediaType RateStreamType() {
    // 8 by 4 pixels at 2 bytes each make 64 bytes, well within the source's 4096-byte buffers.
    return MakeYuy2Type(8, 4, kTestFrameTime);
}

HRESULT DeliverTestFrame(CTestPushSource* source, int index) {
    return source->Deliver(TestSampleSetup::Frame(index, kTestFrameTime));
}

ComPtr<IBaseFilter> NewRateControlFilter() {
    HRESULT hr = S_OK;
    CUnknown* object = CDynRateCtrl::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    if (object != nullptr && SUCCEEDED(hr)) {
        object->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter));
    } else {
        // No interface pointer holds the object yet, so it is deleted directly; deleting null does
        // nothing.
        delete object;
    }
    return filter;
}

// A failure returns at once and leaves what was built so far for Release to clear.
HRESULT RateChain::Build(IBaseFilter* filter, IBaseFilter* sink) {
    m_graph = CreateFilterGraph();
    if (!m_graph) {
        return E_FAIL;
    }
    HRESULT hr = m_graph.As(&m_control);
    if (FAILED(hr)) {
        return hr;
    }
    m_source = NewTestSource(RateStreamType());
    m_sourceFilter = m_source;
    hr = m_graph->AddFilter(m_sourceFilter.Get(), L"Source");
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_graph->AddFilter(sink, L"Sink");
    if (FAILED(hr)) {
        return hr;
    }
    // The output pin to connect next: the source's, or the filter's once one is in place. With a
    // null filter the source feeds the sink directly.
    ComPtr<IPin> upstream = FirstPin(m_sourceFilter.Get(), PINDIR_OUTPUT);
    if (filter != nullptr) {
        hr = m_graph->AddFilter(filter, L"Rate");
        if (FAILED(hr)) {
            return hr;
        }
        // ConnectDirect keeps the graph manager from adding converters, so the chain holds just
        // the filters given here.
        hr = m_graph->ConnectDirect(upstream.Get(), FirstPin(filter, PINDIR_INPUT).Get(), nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        upstream = FirstPin(filter, PINDIR_OUTPUT);
    }
    hr = m_graph->ConnectDirect(upstream.Get(), FirstPin(sink, PINDIR_INPUT).Get(), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    return RunWithoutClock(m_graph.Get());
}

HRESULT RateChain::Run() {
    // There is no control before Build has made the graph, nor after Release.
    return m_control ? m_control->Run() : E_UNEXPECTED;
}

HRESULT RateChain::Stop() {
    return m_control ? m_control->Stop() : E_UNEXPECTED;
}

HRESULT RateChain::DeliverFrame(int index) {
    return DeliverTestFrame(m_source, index);
}

void RateChain::Release() {
    // The null checks let this follow a Build that failed halfway, or an earlier Release.
    if (m_control) {
        m_control->Stop();
    }
    if (m_graph) {
        // Removing the filters breaks the graph's references to them.
        ComPtr<IEnumFilters> filters;
        if (SUCCEEDED(m_graph->EnumFilters(&filters))) {
            ComPtr<IBaseFilter> filter;
            while (filters->Next(1, &filter, nullptr) == S_OK) {
                m_graph->RemoveFilter(filter.Get());
                // A removal puts the enumerator out of step with the graph, so it starts over and
                // takes the first remaining filter each time.
                filters->Reset();
            }
        }
    }
    m_control.Reset();
    m_graph.Reset();
    m_sourceFilter.Reset();
    m_source = nullptr;
}
