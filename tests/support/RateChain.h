#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "QMVDynRateCtrl_h.h"
#include "baseclasses/MediaType.h"
#include "support/TestPushSource.h"

// Frame duration of the streams the rate-control filter is tested with (100 ns units).
constexpr REFERENCE_TIME kTestFrameTime = 400;

// The type of those streams: small YUY2 frames of kTestFrameTime.
CMediaType RateStreamType();

// Delivers frame `index` of kTestFrameTime from `source`.
HRESULT DeliverTestFrame(CTestPushSource* source, int index);

// A new rate-control filter, as the module's factory makes it; null on failure.
Microsoft::WRL::ComPtr<IBaseFilter> NewRateControlFilter();

// Test source -> rate-control filter (optional) -> a given sink, in the platform's graph
// manager, running without a clock. Every step answers its HRESULT.
class RateChain {
public:
    // sink: any renderer with one input pin; filter null: the source feeds the sink directly.
    HRESULT Build(IBaseFilter* filter, IBaseFilter* sink);
    HRESULT Run();
    HRESULT Stop();
    // Frame `index` of the test stream.
    HRESULT DeliverFrame(int index);
    // Stops and releases the graph; the filters stay with their owners.
    void Release();

    CTestPushSource* Source() { return m_source; }
    IGraphBuilder* Graph() { return m_graph.Get(); }
    IMediaControl* Control() { return m_control.Get(); }

private:
    CTestPushSource* m_source = nullptr;
    Microsoft::WRL::ComPtr<IBaseFilter> m_sourceFilter;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
};
