#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "common/Guids.h"
#include "filter/DynRateCtrl.h"
#include "support/PushGraphFixture.h"
#include "support/RateChain.h"
#include "support/TestGraph.h"
#include "support/TestVideoTypes.h"

// Removes the filter's saved settings, so a new filter starts from the defaults.
void DeleteSavedSettings();

// Test source, rate-control filter and test sink in the platform's filter graph manager.
class RateFilterGraph : public PushGraphFixture {
protected:
    void SetUp() override;

    // Adds the three filters and connects source -> filter -> sink.
    void AddAndConnect();
    void SetRate(double rate);
    void SetEnable(bool enable);

    // Delivers frames [first, first + count) of the test stream.
    void DeliverFrames(int first, int count);

    CMediaType m_type = RateStreamType();
    Microsoft::WRL::ComPtr<IBaseFilter> m_filter;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_control;
};
