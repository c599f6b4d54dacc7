/*
 * Checks that seeking requests made on the filter graph, or directly on the filter's output pin,
 * travel upstream and reach the test source, whose recorded calls are then inspected. The fixture
 * sets the source's duration before connecting the filters, then keeps the graph's seeking
 * interface for the test body.
 */
#include "InPlaceGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

class SeekingTest : public InPlaceGraph {
protected:
    void SetUp() override {
        InPlaceGraph::SetUp();
        m_source->SetDuration(50000000);
        AddAndConnect();
        ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_seeking));
    }

    void TearDown() override {
        // Released before the base class tears down, so this pointer no longer holds a reference
        // on the graph by then.
        m_seeking.Reset();
        InPlaceGraph::TearDown();
    }

    ComPtr<IMediaSeeking> m_seeking;
};

TEST_F(SeekingTest, GraphSeekingReachesTheSourceThroughTheFilter) {
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(m_seeking->GetDuration(&duration));
    EXPECT_EQ(50000000, duration);
    EXPECT_FALSE(m_source->SeekingCalls("GetDuration").empty());

    LONGLONG current = 20000000;
    LONGLONG stop = 40000000;
    ASSERT_HRESULT_SUCCEEDED(m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                     &stop, AM_SEEKING_AbsolutePositioning));
    const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(20000000, calls.back().current);
    EXPECT_EQ(40000000, calls.back().stop);
    // Masking leaves just the positioning bits, so modifier bits added on the way would not fail
    // the comparison.
    EXPECT_EQ(AM_SEEKING_AbsolutePositioning,
              calls.back().currentFlags & AM_SEEKING_PositioningBitsMask);

    LONGLONG stopPosition = 0;
    ASSERT_HRESULT_SUCCEEDED(m_seeking->GetStopPosition(&stopPosition));
    EXPECT_EQ(40000000, stopPosition);
}

TEST_F(SeekingTest, OutputPinSeekingPassesUpstreamAndSharesThePinIdentity) {
    ComPtr<IPin> output = Pin(m_filterBase, PINDIR_OUTPUT);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(output.As(&seeking));
    // Going from pin to seeking interface and back has to give the same pin pointer, as COM
    // identity demands of an aggregated or delegating seeking object.
    ComPtr<IPin> back;
    ASSERT_HRESULT_SUCCEEDED(seeking.As(&back));
    EXPECT_EQ(output.Get(), back.Get());
    ComPtr<IUnknown> position;
    EXPECT_HRESULT_SUCCEEDED(output->QueryInterface(IID_IMediaPosition, &position));

    ASSERT_HRESULT_SUCCEEDED(seeking->SetRate(2.0));
    const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetRate");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(2.0, calls[0].rate);
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
}

} // namespace
