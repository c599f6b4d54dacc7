#include "RateFilterGraph.h"

#include "common/SettingsKey.h"

using Microsoft::WRL::ComPtr;

void DeleteSavedSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKeyPath);
}

ComPtr<IBaseFilter> CreateRateFilter() {
    HRESULT hr = S_OK;
    CUnknown* object = CDynRateCtrl::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    if (object != nullptr && SUCCEEDED(hr)) {
        object->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter));
    } else {
        delete object;
    }
    return filter;
}

void RateFilterGraph::SetUp() {
    DeleteSavedSettings();
    m_graph = CreateFilterGraph();
    ASSERT_TRUE(m_graph);
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_mediaControl));
    m_source = new CTestPushSource();
    m_sourceFilter = m_source;
    m_sink = new CTestSink();
    m_sinkFilter = m_sink;
    m_source->AddMediaType(m_type);
    m_source->SetAllocatorProperties({3, 4096, 1, 0});
    m_filter = CreateRateFilter();
    ASSERT_TRUE(m_filter);
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
}

void RateFilterGraph::TearDown() {
    if (m_mediaControl) {
        m_mediaControl->Stop();
    }
    m_mediaControl.Reset();
    m_graph.Reset();
}

void RateFilterGraph::AddAndConnect() {
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sourceFilter.Get(), L"Source"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_filter.Get(), L"Rate"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sinkFilter.Get(), L"Sink"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(m_sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                              FirstPin(m_filter.Get(), PINDIR_INPUT).Get()));
    ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(m_filter.Get(), PINDIR_OUTPUT).Get(),
                                              FirstPin(m_sinkFilter.Get(), PINDIR_INPUT).Get()));
}

void RateFilterGraph::RunWithoutClock() {
    ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
}

void RateFilterGraph::SetRate(double rate) {
    ASSERT_EQ(S_OK, m_control->put_Rate(rate));
}

void RateFilterGraph::SetEnable(bool enable) {
    ASSERT_EQ(S_OK, m_control->put_Enable(enable ? VARIANT_TRUE : VARIANT_FALSE));
}

void RateFilterGraph::DeliverFrames(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        ASSERT_EQ(S_OK, m_source->Deliver(TestSampleSetup::Frame(i, kFrameTime)));
    }
}
