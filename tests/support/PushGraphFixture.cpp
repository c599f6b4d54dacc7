/*
 * Builds and runs a graph of test source, filter under test and test sink. CreateGraph comes
 * first, then the adding and connecting, then RunWithoutClock; TearDown stops and drops the graph.
 * A failed ASSERT leaves only the helper it is in, so callers must check for fatal failures
 * themselves.
 */
#include "support/PushGraphFixture.h"

#include "support/TestGraph.h"

CTestPushSource* NewTestSource(const CMediaType& type) {
    auto* source = new CTestPushSource();
    source->AddMediaType(type);
    source->SetAllocatorProperties({3, 4096, 1, 0});
    return source;
}

void PushGraphFixture::CreateGraph(const CMediaType& type) {
    m_graph = CreateFilterGraph();
    ASSERT_TRUE(m_graph);
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_mediaControl));
    m_source = NewTestSource(type);
    // Taken into a ComPtr at once, since the raw pointer owns nothing.
    m_sourceFilter = m_source;
    m_sink = new CTestSink();
    m_sinkFilter = m_sink;
}

void PushGraphFixture::TearDown() {
    // Null when CreateGraph failed early or was never called.
    if (m_mediaControl) {
        m_mediaControl->Stop();
    }
    // The graph goes first: it releases the filters it holds.
    m_mediaControl.Reset();
    m_graph.Reset();
}

void PushGraphFixture::AddFilters(IBaseFilter* filter, const wchar_t* name) {
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sourceFilter.Get(), L"Source"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(filter, name));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sinkFilter.Get(), L"Sink"));
}

HRESULT PushGraphFixture::ConnectSourceTo(IBaseFilter* filter) {
    // Connect, unlike ConnectDirect, lets the graph manager put other filters in between.
    return m_graph->Connect(FirstPin(m_sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                            FirstPin(filter, PINDIR_INPUT).Get());
}

HRESULT PushGraphFixture::ConnectToSink(IBaseFilter* filter) {
    return m_graph->Connect(FirstPin(filter, PINDIR_OUTPUT).Get(),
                            FirstPin(m_sinkFilter.Get(), PINDIR_INPUT).Get());
}

void PushGraphFixture::AddAndConnectFilter(IBaseFilter* filter, const wchar_t* name) {
    ASSERT_NO_FATAL_FAILURE(AddFilters(filter, name));
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceTo(filter));
    ASSERT_HRESULT_SUCCEEDED(ConnectToSink(filter));
}

void PushGraphFixture::RunWithoutClock() {
    // The member hides the free function of the same name, hence the `::`. The clock has to be
    // settled before the graph runs.
    ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
}
