#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "baseclasses/MediaType.h"
#include "support/TestPushSource.h"
#include "support/TestSink.h"

// A new test source offering `type` from three small buffers, owned by the first interface
// pointer that holds it.
CTestPushSource* NewTestSource(const CMediaType& type);

// Test source and test sink in the platform's filter graph manager, with the filter under
// test put between them by the fixture that derives from this one.
class PushGraphFixture : public testing::Test {
protected:
    // Creates the graph manager and the two test filters; the source is a NewTestSource.
    void CreateGraph(const CMediaType& type);
    void TearDown() override;

    // Adds source, `filter` (named `name`) and sink to the graph.
    void AddFilters(IBaseFilter* filter, const wchar_t* name);
    HRESULT ConnectSourceTo(IBaseFilter* filter);
    HRESULT ConnectToSink(IBaseFilter* filter);
    // Adds the three filters and connects source -> filter -> sink.
    void AddAndConnectFilter(IBaseFilter* filter, const wchar_t* name);
    // Runs the graph without a reference clock.
    void RunWithoutClock();

    // Owned through the ComPtrs below; the raw pointers reach the test interfaces.
    CTestPushSource* m_source = nullptr;
    CTestSink* m_sink = nullptr;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sourceFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sinkFilter;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_mediaControl;
};
