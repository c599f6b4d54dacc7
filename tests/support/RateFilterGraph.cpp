/*
 * Gives each test default settings, a fresh graph and a new rate-control filter, then connects and
 * feeds it. SetUp has to run first, because the rate, enable and connection helpers use the
 * pointers it fills.
 */
#include "support/RateFilterGraph.h"

#include "common/SettingsKey.h"

using Microsoft::WRL::ComPtr;

void DeleteSavedSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKeyPath);
}

void RateFilterGraph::SetUp() {
    DeleteSavedSettings();
    // A fatal assertion returns only from its own function, so without the wrapper SetUp would go
    // on after a failed CreateGraph.
    ASSERT_NO_FATAL_FAILURE(CreateGraph(m_type));
    m_filter = NewRateControlFilter();
    ASSERT_TRUE(m_filter);
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
}

void RateFilterGraph::AddAndConnect() {
    ASSERT_NO_FATAL_FAILURE(AddAndConnectFilter(m_filter.Get(), L"Rate"));
}

void RateFilterGraph::SetRate(double rate) {
    ASSERT_EQ(S_OK, m_control->put_Rate(rate));
}

void RateFilterGraph::SetEnable(bool enable) {
    ASSERT_EQ(S_OK, m_control->put_Enable(enable ? VARIANT_TRUE : VARIANT_FALSE));
}

void RateFilterGraph::DeliverFrames(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        ASSERT_EQ(S_OK, DeliverTestFrame(m_source, i));
    }
}
