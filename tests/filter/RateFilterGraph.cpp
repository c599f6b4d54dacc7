/*
 * Builds what the graph tests share: SetUp first removes saved settings, then creates the graph
 * for m_type and a new rate filter; a test then calls AddAndConnect, sets rate or enable, and
 * pushes frames from the source.
 */
#include "RateFilterGraph.h"

#include "common/SettingsKey.h"

using Microsoft::WRL::ComPtr;

void DeleteSavedSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKeyPath);
}

ComPtr<IBaseFilter> CreateRateFilter() {
    HRESULT hr = S_OK;
    // The object starts with no references: a successful query takes the first one for the
    // returned pointer, while a failed creation has to be deleted by hand.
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
    ASSERT_NO_FATAL_FAILURE(CreateGraph(m_type));
    m_filter = CreateRateFilter();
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
        ASSERT_EQ(S_OK, m_source->Deliver(TestSampleSetup::Frame(i, kFrameTime)));
    }
}
