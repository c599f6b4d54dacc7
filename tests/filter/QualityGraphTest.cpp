#include <vector>

#include "support/RateFilterGraph.h"

namespace {

// Polls the source's quality log until `count` records arrived after the first
// `skip` ones, or a generous limit passes; the answer is what arrived after `skip`.
std::vector<QualityRecord> WaitForQuality(CTestPushSource* source, size_t count, size_t skip = 0) {
    for (int i = 0; i < 500 && source->QualityReceived().Count() < skip + count; ++i) {
        Sleep(10);
    }
    std::vector<QualityRecord> records = source->QualityReceived().Records();
    records.erase(records.begin(), records.begin() + static_cast<long>(skip));
    return records;
}

class QualityGraphTest : public RateFilterGraph {};

TEST_F(QualityGraphTest, FastRateAsksUpstreamToSkipFrames) {
    AddAndConnect();
    SetRate(4.0);
    RunWithoutClock();
    DeliverFrames(0, 3); // last input stop 1200
    const size_t earlier = m_source->QualityReceived().Count();

    const std::vector<QualityRecord> flood = WaitForQuality(m_source, 3, earlier);
    ASSERT_GE(flood.size(), 3u);
    for (const QualityRecord& record : flood) {
        EXPECT_EQ(Flood, record.quality.Type);
        EXPECT_EQ(kTestFrameTime * 4, record.quality.Late);
        EXPECT_EQ(1200, record.quality.TimeStamp);
        EXPECT_EQ(m_filter.Get(), record.sender);
    }

    // Downstream reports that it is early: from then on the messages say Famine. One
    // thread sends them in order, so once a Famine arrives no Flood follows.
    Quality early{Famine, 1000, -100, 0};
    ASSERT_HRESULT_SUCCEEDED(m_sink->SendQuality(early));
    size_t firstFamine = m_source->QualityReceived().Count();
    for (int i = 0; i < 500; ++i) {
        const std::vector<QualityRecord> records = m_source->QualityReceived().Records();
        size_t at = firstFamine;
        while (at < records.size() && records[at].quality.Type != Famine) {
            ++at;
        }
        if (at < records.size()) {
            firstFamine = at;
            break;
        }
        Sleep(10);
    }
    const std::vector<QualityRecord> famine = WaitForQuality(m_source, 4, firstFamine);
    ASSERT_GE(famine.size(), 4u);
    for (const QualityRecord& record : famine) {
        EXPECT_EQ(Famine, record.quality.Type);
        EXPECT_NE(-100, record.quality.Late); // the sink's own message stayed here
    }
}

TEST_F(QualityGraphTest, NoMessagesAtThreeTimesOrWhenDisabled) {
    AddAndConnect();
    SetRate(3.0);
    RunWithoutClock();
    DeliverFrames(0, 2);
    Sleep(200);
    EXPECT_EQ(0u, m_source->QualityReceived().Count());
    SetEnable(false);
    SetRate(10.0);
    Sleep(200);
    EXPECT_EQ(0u, m_source->QualityReceived().Count());
    // Just above 3x the messages start.
    SetEnable(true);
    SetRate(3.01);
    EXPECT_FALSE(WaitForQuality(m_source, 1).empty());
}

TEST_F(QualityGraphTest, DownstreamMessagesStopHereWhileEnabledAndPassWhileDisabled) {
    AddAndConnect();
    RunWithoutClock();
    Quality late{Famine, 800, 5000, 1234};
    ASSERT_HRESULT_SUCCEEDED(m_sink->SendQuality(late));
    Sleep(100);
    EXPECT_EQ(0u, m_source->QualityReceived().Count());

    SetEnable(false);
    ASSERT_HRESULT_SUCCEEDED(m_sink->SendQuality(late));
    const std::vector<QualityRecord> passed = WaitForQuality(m_source, 1);
    ASSERT_EQ(1u, passed.size());
    EXPECT_EQ(5000, passed[0].quality.Late);
    EXPECT_EQ(1234, passed[0].quality.TimeStamp);
}

TEST_F(QualityGraphTest, StopEndsTheMessages) {
    AddAndConnect();
    SetRate(5.0);
    RunWithoutClock();
    EXPECT_FALSE(WaitForQuality(m_source, 1).empty());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    const size_t atStop = m_source->QualityReceived().Count();
    Sleep(200);
    EXPECT_EQ(atStop, m_source->QualityReceived().Count());
}

} // namespace
