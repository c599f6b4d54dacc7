/*
 * Checks how the rate filter translates seeking between output time, which the caller uses, and
 * input time, which the source uses. At 2x a position doubles on its way upstream and halves on
 * its way back. Calls enter through the graph manager or directly at the filter's output pin, and
 * the source logs those that reach it. The tests can therefore compare the value asked for with
 * the value passed on, or show that the filter answered by itself.
 */
#include <vector>

#include "RateFilterGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

class SeekingGraphTest : public RateFilterGraph {
protected:
    void SetUp() override {
        // Has to run first, as it prepares the graph objects used on the next line.
        RateFilterGraph::SetUp();
        m_source->SetDuration(1000);
    }

    // Goes through the graph manager, which may make seeking calls of its own. Tests using it look
    // at the last logged call and not at the number of calls.
    ComPtr<IMediaSeeking> GraphSeeking() {
        ComPtr<IMediaSeeking> seeking;
        EXPECT_HRESULT_SUCCEEDED(m_graph.As(&seeking));
        return seeking;
    }

    // Bypasses the graph manager, so the source's log reflects the test's own calls and can be
    // checked exactly.
    ComPtr<IMediaSeeking> OutputPinSeeking() {
        ComPtr<IMediaSeeking> seeking;
        EXPECT_HRESULT_SUCCEEDED(
            FirstPin(m_filter.Get(), PINDIR_OUTPUT)->QueryInterface(IID_PPV_ARGS(&seeking)));
        return seeking;
    }
};

TEST_F(SeekingGraphTest, GraphPositionsConvertAtRate2) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = GraphSeeking();
    LONGLONG current = 400;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                   nullptr, AM_SEEKING_NoPositioning));
    const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
    ASSERT_FALSE(calls.empty());
    // Output 400 at 2x is input 800.
    EXPECT_EQ(800, calls.back().current);

    LONGLONG stop = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetStopPosition(&stop));
    // The source's stop is 1000, seen here as 1000 / 2 = 500.
    EXPECT_EQ(500, stop);
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
    EXPECT_EQ(500, duration);
}

TEST_F(SeekingGraphTest, DisabledPassesPositionsUnchanged) {
    AddAndConnect();
    SetRate(2.0);
    // The rate stays at 2.0, so unchanged positions below show that disabling alone turns the
    // conversion off.
    SetEnable(false);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    LONGLONG current = 400;
    LONGLONG stop = 900;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                   AM_SEEKING_AbsolutePositioning));
    const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(400, calls[0].current);
    EXPECT_EQ(900, calls[0].stop);
    LONGLONG value = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetStopPosition(&value));
    EXPECT_EQ(900, value);
    // The duration is still the adjusted one: at 1x, nothing played yet, the same.
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&value));
    EXPECT_EQ(1000, value);
}

TEST_F(SeekingGraphTest, SetPositionsWritesBackOutputTimes) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    LONGLONG current = 301;
    ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                   nullptr, AM_SEEKING_NoPositioning));
    // The pointer is both input and output: 301 goes up as 602 and must come back as 301, not as
    // the source's value.
    EXPECT_EQ(301, current);
    EXPECT_EQ(E_POINTER, seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr,
                                               AM_SEEKING_NoPositioning));
}

// After a segment that began at input 4000 at 2x and played at 1x, the written-back position
// is the output start of the segment the seek begins, never the old segment's mapping.
TEST_F(SeekingGraphTest, WrittenBackPositionIsThatOfTheNewSegment) {
    AddAndConnect();
    SetRate(2.0);
    RunWithoutClock();
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverNewSegment(4000, 8000, 1.0));
    SetRate(1.0);
    DeliverFrames(0, 10);
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    // The argument is overwritten by the call, so each round works on a copy. The log grows from
    // round to round, which is why the last entry is the one compared.
    for (const LONGLONG asked : {0LL, 400LL, 3000LL}) {
        LONGLONG current = asked;
        ASSERT_HRESULT_SUCCEEDED(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning,
                                                       nullptr, AM_SEEKING_NoPositioning));
        const std::vector<SeekingCall> calls = m_source->SeekingCalls("SetPositions");
        ASSERT_FALSE(calls.empty());
        // Input 0 lies 4000 units before the start of the old segment, so a mapping still tied to
        // that segment could turn negative.
        EXPECT_GE(current, 0) << asked;
        EXPECT_EQ(calls.back().current / 2, current) << asked;
    }
}

TEST_F(SeekingGraphTest, FormatsOfferedWithoutAskingUpstream) {
    AddAndConnect();
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    // S_FALSE also passes as success in the usual macros, so the exact code is compared.
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_BYTE));
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_TRUE(m_source->SeekingCalls("IsFormatSupported").empty());
    EXPECT_EQ(S_FALSE, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    EXPECT_TRUE(m_source->SeekingCalls("SetTimeFormat").empty());
}

TEST_F(SeekingGraphTest, RefusedFrameFormatKeepsMediaTimeConversions) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    EXPECT_HRESULT_FAILED(seeking->SetTimeFormat(&TIME_FORMAT_FRAME)); // upstream refuses
    LONGLONG stop = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetStopPosition(&stop));
    // Still 1000 / 2: the refused format must not replace the one the filter converts by.
    EXPECT_EQ(500, stop);
}

TEST_F(SeekingGraphTest, AbsoluteMediaTimeIsNeverConverted) {
    AddAndConnect();
    SetRate(2.0);
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    LONGLONG target = 0;
    ASSERT_EQ(S_OK, seeking->ConvertTimeFormat(&target, &TIME_FORMAT_MEDIA_TIME, 777,
                                               &TIME_FORMAT_MEDIA_TIME_ABSOLUTE));
    // Halving at 2x would have given 388.
    EXPECT_EQ(777, target);
    EXPECT_TRUE(m_source->SeekingCalls("ConvertTimeFormat").empty());
    EXPECT_EQ(E_POINTER, seeking->ConvertTimeFormat(nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(E_POINTER, seeking->GetDuration(nullptr));
}

TEST_F(SeekingGraphTest, TheSeekingObjectInitialisesOnce) {
    AddAndConnect();
    ComPtr<IMediaSeeking> seeking = OutputPinSeeking();
    ComPtr<ISeekingPassThru> passThru;
    ASSERT_HRESULT_SUCCEEDED(seeking.As(&passThru));
    // The pin has already initialised the object by the time it hands it out, so a second Init
    // must fail and not rebind it.
    EXPECT_EQ(E_FAIL, passThru->Init(FALSE, FirstPin(m_filter.Get(), PINDIR_INPUT).Get()));
    // Every seeking query of the pin reaches the same object.
    ComPtr<IMediaSeeking> again = OutputPinSeeking();
    EXPECT_EQ(seeking.Get(), again.Get());
    ComPtr<IMediaPosition> position;
    EXPECT_HRESULT_SUCCEEDED(
        FirstPin(m_filter.Get(), PINDIR_OUTPUT)
            ->QueryInterface(IID_IMediaPosition,
                             reinterpret_cast<void**>(position.GetAddressOf())));
}

} // namespace
