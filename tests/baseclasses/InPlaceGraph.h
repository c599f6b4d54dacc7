#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "TestInPlaceFilter.h"
#include "baseclasses/TransInPlaceInputPin.h"
#include "support/TestGraph.h"
#include "support/TestPushSource.h"
#include "support/TestSink.h"
#include "support/TestVideoTypes.h"

// Test source, test in-place filter and test sink in the platform's filter graph manager.
// Configure the source, sink and filter in the test, then connect.
class InPlaceGraph : public testing::Test {
protected:
    void SetUp() override {
        m_graph = CreateFilterGraph();
        ASSERT_TRUE(m_graph);
        ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_control));
        m_source = new CTestPushSource();
        m_sourceFilter = m_source;
        m_sink = new CTestSink();
        m_sinkFilter = m_sink;
        m_source->AddMediaType(m_type);
        m_source->SetAllocatorProperties({3, 4096, 1, 0});
    }

    void TearDown() override {
        if (m_control) {
            m_control->Stop();
        }
        // The graph goes first: it releases the filters it holds.
        m_control.Reset();
        m_graph.Reset();
    }

    // Creates the filter and adds the three filters to the graph.
    void AddFilters(bool modifiesData = false) {
        m_filter = new CTestInPlaceFilter(modifiesData);
        m_filterBase = static_cast<IBaseFilter*>(m_filter);
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sourceFilter.Get(), L"Source"));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_filterBase.Get(), L"In-place"));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sinkFilter.Get(), L"Sink"));
    }

    HRESULT ConnectSourceToFilter() {
        return m_graph->Connect(Pin(m_sourceFilter, PINDIR_OUTPUT).Get(),
                                Pin(m_filterBase, PINDIR_INPUT).Get());
    }

    HRESULT ConnectFilterToSink() {
        return m_graph->Connect(Pin(m_filterBase, PINDIR_OUTPUT).Get(),
                                Pin(m_sinkFilter, PINDIR_INPUT).Get());
    }

    void AddAndConnect(bool modifiesData = false) {
        AddFilters(modifiesData);
        ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
        ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    }

    void RunWithoutClock() {
        ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
        ASSERT_HRESULT_SUCCEEDED(m_control->Run());
    }

    static Microsoft::WRL::ComPtr<IPin> Pin(const Microsoft::WRL::ComPtr<IBaseFilter>& filter,
                                            PIN_DIRECTION direction) {
        return FirstPin(filter.Get(), direction);
    }

    // The type of the connection at a pin.
    static CMediaType ConnectionType(const Microsoft::WRL::ComPtr<IBaseFilter>& filter,
                                     PIN_DIRECTION direction) {
        AM_MEDIA_TYPE type = {};
        CMediaType result;
        if (SUCCEEDED(Pin(filter, direction)->ConnectionMediaType(&type))) {
            result.Set(type);
            FreeMediaType(type);
        }
        return result;
    }

    CMediaType m_type = MakeRgb24Type(8, 4);
    // Owned through the ComPtrs below; the raw pointers reach the test interfaces.
    CTestPushSource* m_source = nullptr;
    CTestInPlaceFilter* m_filter = nullptr;
    CTestSink* m_sink = nullptr;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sourceFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_filterBase;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sinkFilter;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
};
