// The common interface on a filter in the platform's filter graph: the graph's state, the
// reset refused while it runs, and the pin answers of a connected filter.
#include "filter/RateFilterGraph.h"

#include <amvideo.h>

#include "persist/Bstr.h"

using Microsoft::WRL::ComPtr;

namespace {

class GraphStateTest : public RateFilterGraph {
protected:
    void SetUp() override {
        RateFilterGraph::SetUp();
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_common));
    }
    void TearDown() override {
        RateFilterGraph::TearDown();
        DeleteSavedSettings();
    }

    LONG FilterState() {
        LONG state = -1;
        EXPECT_EQ(S_OK, m_common->get_FilterState(&state));
        return state;
    }

    double Rate() {
        double rate = -1;
        EXPECT_EQ(S_OK, m_control->get_Rate(&rate));
        return rate;
    }

    ComPtr<IQMMCommon> m_common;
};

TEST_F(GraphStateTest, FilterStateFollowsTheGraph) {
    AddAndConnect();
    EXPECT_EQ(0, FilterState());

    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
    EXPECT_EQ(1, FilterState());
    SetRate(2.0);
    EXPECT_EQ(S_OK, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    EXPECT_EQ(1.0, Rate());

    RunWithoutClock();
    EXPECT_EQ(2, FilterState());
    // Rate changes go on while the graph runs; the reset does not.
    SetRate(3.0);
    SetEnable(false);
    EXPECT_EQ(VFW_E_WRONG_STATE, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    EXPECT_EQ(3.0, Rate());
    VARIANT_BOOL enable = 99;
    ASSERT_EQ(S_OK, m_control->get_Enable(&enable));
    EXPECT_EQ(VARIANT_FALSE, enable);

    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    EXPECT_EQ(0, FilterState());
    EXPECT_EQ(S_OK, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    EXPECT_EQ(1.0, Rate());
}

TEST_F(GraphStateTest, PinAnswersOfAConnectedFilter) {
    AddAndConnect();
    CBstr name;
    EXPECT_EQ(S_OK, m_common->get_InputPinName(0, name.Receive()));
    EXPECT_EQ(L"XForm In", name.Text());
    EXPECT_EQ(S_OK, m_common->get_OutputPinName(0, name.Receive()));
    EXPECT_EQ(L"XForm Out", name.Text());
    for (auto property :
         {&IQMMCommon::get_IsQORLInputPinConnected, &IQMMCommon::get_IsQORLOutputPinConnected}) {
        VARIANT_BOOL connected = 7;
        EXPECT_EQ(S_OK, (m_common.Get()->*property)(0, &connected));
        EXPECT_EQ(VARIANT_TRUE, connected);
    }
    const struct {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IQMMCommon::*property)(LONG, LONG*);
        LONG value;
    } sizes[] = {
        {"InWidth", &IQMMCommon::get_InWidth, 8},     {"InHeight", &IQMMCommon::get_InHeight, 4},
        {"InBits", &IQMMCommon::get_InBits, 16},      {"OutWidth", &IQMMCommon::get_OutWidth, 8},
        {"OutHeight", &IQMMCommon::get_OutHeight, 4}, {"OutBits", &IQMMCommon::get_OutBits, 16}};
    for (const auto& size : sizes) {
        LONG value = -5;
        EXPECT_EQ(S_OK, (m_common.Get()->*size.property)(0, &value)) << size.name;
        EXPECT_EQ(size.value, value) << size.name;
    }
}

// A top-down image: the height as the bitmap header stores it, negative.
class TopDownGraphTest : public GraphStateTest {
protected:
    TopDownGraphTest() {
        m_type = MakeRgb24Type(8, 2, kFrameTime);
        reinterpret_cast<VIDEOINFOHEADER*>(m_type.Format())->bmiHeader.biHeight = -2;
    }
};

TEST_F(TopDownGraphTest, HeightKeepsItsSign) {
    AddAndConnect();
    LONG height = 0;
    EXPECT_EQ(S_OK, m_common->get_InHeight(0, &height));
    EXPECT_EQ(-2, height);
    LONG bits = 0;
    EXPECT_EQ(S_OK, m_common->get_OutBits(0, &bits));
    EXPECT_EQ(24, bits);
}

} // namespace
