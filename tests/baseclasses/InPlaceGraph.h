#pragma once
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "TestInPlaceFilter.h"
#include "baseclasses/TransInPlaceInputPin.h"
#include "support/PushGraphFixture.h"
#include "support/TestGraph.h"
#include "support/TestVideoTypes.h"

// Test source, test in-place filter and test sink in the platform's filter graph manager.
// Configure the source, sink and filter in the test, then connect.
class InPlaceGraph : public PushGraphFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(CreateGraph(m_type)); }

    // Creates the filter and adds the three filters to the graph.
    void AddFilters(bool modifiesData = false) {
        m_filter = new CTestInPlaceFilter(modifiesData);
        m_filterBase = static_cast<IBaseFilter*>(m_filter);
        ASSERT_NO_FATAL_FAILURE(PushGraphFixture::AddFilters(m_filterBase.Get(), L"In-place"));
    }

    HRESULT ConnectSourceToFilter() { return ConnectSourceTo(m_filterBase.Get()); }

    HRESULT ConnectFilterToSink() { return ConnectToSink(m_filterBase.Get()); }

    void AddAndConnect(bool modifiesData = false) {
        AddFilters(modifiesData);
        ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
        ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    }

    static Microsoft::WRL::ComPtr<IPin> Pin(const Microsoft::WRL::ComPtr<IBaseFilter>& filter,
                                            PIN_DIRECTION direction) {
        return FirstPin(filter.Get(), direction);
    }

    // The type of the connection at a pin.
    static CMediaType ConnectionType(const Microsoft::WRL::ComPtr<IBaseFilter>& filter,
                                     PIN_DIRECTION direction) {
        AM_MEDIA_TYPE type = {};
        CMediaType result;
        if (SUCCEEDED(Pin(filter, direction)->ConnectionMediaType(&type))) {
            result.Set(type);
            FreeMediaType(type);
        }
        return result;
    }

    CMediaType m_type = MakeRgb24Type(8, 4);
    // Owned through m_filterBase; the raw pointer reaches the test interfaces.
    CTestInPlaceFilter* m_filter = nullptr;
    Microsoft::WRL::ComPtr<IBaseFilter> m_filterBase;
};
