#include "InPlaceGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

// Where a notification from the sink ends up: AlterQuality's answer decides whether it goes
// upstream, and a quality sink set on the input pin takes it instead of the upstream pin.
struct QualityRoute {
    HRESULT alterAnswer;
    bool inputSinkSet;
    bool reachesSource;
    bool reachesInputSink;
};

class QualityRouteTest : public InPlaceGraph, public testing::WithParamInterface<QualityRoute> {};

TEST_P(QualityRouteTest, NotificationFromDownstreamTakesItsRoute) {
    const QualityRoute& route = GetParam();
    AddAndConnect();
    m_filter->SetAlterQualityAnswer(route.alterAnswer);
    CTestQualitySink* qualitySink = new CTestQualitySink();
    ComPtr<IQualityControl> qualitySinkRef = qualitySink;
    if (route.inputSinkSet) {
        ComPtr<IQualityControl> inputQuality;
        ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_INPUT).As(&inputQuality));
        ASSERT_HRESULT_SUCCEEDED(inputQuality->SetSink(qualitySink));
    }
    RunWithoutClock();

    const Quality sent = {Famine, 750, -120000, 4400000};
    EXPECT_HRESULT_SUCCEEDED(m_sink->SendQuality(sent));

    const std::vector<QualityRecord> altered = m_filter->AlteredQuality().Records();
    ASSERT_EQ(1u, altered.size());
    EXPECT_EQ(sent.Late, altered[0].quality.Late);

    const std::vector<QualityRecord> atSource = m_source->QualityReceived().Records();
    const std::vector<QualityRecord> atInputSink = qualitySink->Log().Records();
    ASSERT_EQ(route.reachesSource ? 1u : 0u, atSource.size());
    ASSERT_EQ(route.reachesInputSink ? 1u : 0u, atInputSink.size());
    for (const std::vector<QualityRecord>* records : {&atSource, &atInputSink}) {
        for (const QualityRecord& record : *records) {
            // Passed on unchanged, with the filter as the sender.
            EXPECT_EQ(m_filterBase.Get(), record.sender);
            EXPECT_EQ(sent.Type, record.quality.Type);
            EXPECT_EQ(sent.Proportion, record.quality.Proportion);
            EXPECT_EQ(sent.Late, record.quality.Late);
            EXPECT_EQ(sent.TimeStamp, record.quality.TimeStamp);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, QualityRouteTest,
                         testing::Values(QualityRoute{S_FALSE, false, true, false},
                                         QualityRoute{S_OK, false, false, false},
                                         QualityRoute{S_FALSE, true, false, true},
                                         QualityRoute{S_OK, true, false, false}));

class QualityTest : public InPlaceGraph {};

TEST_F(QualityTest, NotificationWithoutAnUpstreamConnectionIsNotDelivered) {
    m_sink->AddPreferredType(m_type);
    AddFilters();
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    EXPECT_EQ(VFW_E_NOT_FOUND, m_sink->SendQuality({Flood, 1000, 0, 0}));
    EXPECT_EQ(1u, m_filter->AlteredQuality().Count());
}

// The quality sink of the input pin comes before the upstream pin, so it needs no upstream
// connection.
TEST_F(QualityTest, InputSinkTakesNotificationsWithoutAnUpstreamConnection) {
    m_sink->AddPreferredType(m_type);
    AddFilters();
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    CTestQualitySink* qualitySink = new CTestQualitySink();
    ComPtr<IQualityControl> qualitySinkRef = qualitySink;
    ComPtr<IQualityControl> inputQuality;
    ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_INPUT).As(&inputQuality));
    ASSERT_HRESULT_SUCCEEDED(inputQuality->SetSink(qualitySink));
    EXPECT_EQ(S_OK, m_sink->SendQuality({Flood, 1000, 0, 0}));
    ASSERT_EQ(1u, qualitySink->Log().Count());
    EXPECT_EQ(m_filterBase.Get(), qualitySink->Log().Records()[0].sender);
}

// Quality flows upstream, so an input pin has nothing to do with a notification: it
// accepts and ignores it.
TEST_F(QualityTest, InputPinAcceptsAndIgnoresNotifications) {
    AddFilters();
    ComPtr<IQualityControl> inputQuality;
    ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_INPUT).As(&inputQuality));
    const Quality quality = {Famine, 500, 1000, 0};
    EXPECT_EQ(S_OK, inputQuality->Notify(m_sinkFilter.Get(), quality));
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    EXPECT_EQ(S_OK, inputQuality->Notify(m_sinkFilter.Get(), quality));
    EXPECT_EQ(0u, m_filter->AlteredQuality().Count());
    EXPECT_EQ(0u, m_source->QualityReceived().Count());
}

} // namespace
