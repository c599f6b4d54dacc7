// The common interface's pin and format answers on a filter outside any graph.
#include <string>

#include "common/FilterName.h"
#include "platform/Bstr.h"
#include "support/RateFilterGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

using LongProperty = HRESULT (STDMETHODCALLTYPE IQMMCommon::*)(LONG, LONG*);
using BoolProperty = HRESULT (STDMETHODCALLTYPE IQMMCommon::*)(LONG, VARIANT_BOOL*);
using TextProperty = HRESULT (STDMETHODCALLTYPE IQMMCommon::*)(LONG, BSTR*);

// A start value that no tested getter is expected to answer; finding it afterwards proves that the
// call left the result alone.
constexpr LONG kUntouched = 12345;

// Lets one loop run over many getters of the same signature; the name tells in a failure message
// which one it was.
struct LongCase {
    const char* name;
    LongProperty property;
};

// The pin-indexed properties this filter answers with numbers.
const LongCase kAnswered[] = {
    {"InputPinStreamType", &IQMMCommon::get_InputPinStreamType},
    {"OutputPinStreamType", &IQMMCommon::get_OutputPinStreamType},
    {"InWidth", &IQMMCommon::get_InWidth},
    {"InHeight", &IQMMCommon::get_InHeight},
    {"OutWidth", &IQMMCommon::get_OutWidth},
    {"OutHeight", &IQMMCommon::get_OutHeight},
    {"InBits", &IQMMCommon::get_InBits},
    {"OutBits", &IQMMCommon::get_OutBits},
};

// The audio and aspect properties, which no video filter answers.
const LongCase kNotAnswered[] = {
    {"InChannels", &IQMMCommon::get_InChannels},
    {"OutChannels", &IQMMCommon::get_OutChannels},
    {"InBitsPerSample", &IQMMCommon::get_InBitsPerSample},
    {"OutBitsPerSample", &IQMMCommon::get_OutBitsPerSample},
    {"InSamplesPerSec", &IQMMCommon::get_InSamplesPerSec},
    {"OutSamplesPerSec", &IQMMCommon::get_OutSamplesPerSec},
    {"InputAspectRatioX", &IQMMCommon::get_InputAspectRatioX},
    {"InputAspectRatioY", &IQMMCommon::get_InputAspectRatioY},
};

// The getters of kAnswered without the two stream types: these answer -1 as long as there is no
// connection to take a size from.
const LongCase kSizes[] = {
    {"InWidth", &IQMMCommon::get_InWidth},   {"InHeight", &IQMMCommon::get_InHeight},
    {"OutWidth", &IQMMCommon::get_OutWidth}, {"OutHeight", &IQMMCommon::get_OutHeight},
    {"InBits", &IQMMCommon::get_InBits},     {"OutBits", &IQMMCommon::get_OutBits},
};

class PinPropertiesTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the filter is made, which would otherwise start with settings left by
        // an earlier run.
        DeleteSavedSettings();
        m_filter = NewRateControlFilter();
        ASSERT_TRUE(m_filter);
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_common));
    }
    void TearDown() override { DeleteSavedSettings(); }

    // The pins come into being at the first pin enumeration.
    void CreatePins() {
        // Both references end with this method. PinsNotConnected relies on the pins staying with
        // the filter after that.
        ComPtr<IEnumPins> pins;
        ASSERT_HRESULT_SUCCEEDED(m_filter->EnumPins(&pins));
        ComPtr<IPin> pin;
        ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
    }

    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMMCommon> m_common;
};

// Tries the neighbours of 0 on both sides. The pins have not been created here, yet the answer is
// E_INVALIDARG and not the S_FALSE or E_FAIL that index 0 gets in PinsNotCreatedYet, so the index
// is judged before the pins are looked for.
TEST_F(PinPropertiesTest, OnlyPinIndexZero) {
    for (LONG index : {1L, -1L}) {
        for (const LongCase& c : kAnswered) {
            LONG value = kUntouched;
            EXPECT_EQ(E_INVALIDARG, (m_common.Get()->*c.property)(index, &value)) << c.name;
            EXPECT_EQ(kUntouched, value) << c.name;
        }
        for (BoolProperty property : {&IQMMCommon::get_IsQORLInputPinConnected,
                                      &IQMMCommon::get_IsQORLOutputPinConnected}) {
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a refused call that still wrote an
            // answer would show.
            VARIANT_BOOL connected = 7;
            EXPECT_EQ(E_INVALIDARG, (m_common.Get()->*property)(index, &connected));
            EXPECT_EQ(7, connected);
        }
        for (TextProperty property :
             {&IQMMCommon::get_InputPinName, &IQMMCommon::get_OutputPinName}) {
            // A refused call must leave the pointer null, as a caller does not expect to free a
            // string after a failure.
            BSTR name = nullptr;
            EXPECT_EQ(E_INVALIDARG, (m_common.Get()->*property)(index, &name));
            EXPECT_EQ(nullptr, name);
        }
    }
}

// Not answered whatever the index, and the out value stays.
TEST_F(PinPropertiesTest, AudioAndAspectNotImplemented) {
    // Index 7 would be E_INVALIDARG for the properties in kAnswered; E_NOTIMPL here means that the
    // index plays no part.
    for (const LongCase& c : kNotAnswered) {
        LONG value = kUntouched;
        EXPECT_EQ(E_NOTIMPL, (m_common.Get()->*c.property)(7, &value)) << c.name;
        EXPECT_EQ(kUntouched, value) << c.name;
    }
    BSTR subtype = nullptr;
    // Index 0 is the valid one, so the refusal comes from the property and not from the index.
    EXPECT_EQ(E_NOTIMPL, m_common->get_InputPinStreamSubType(0, &subtype));
    EXPECT_EQ(nullptr, subtype);
}

// Index 0 is used throughout, so the null pointer is the one wrong argument. The pins do not exist
// yet either, and E_POINTER for the pin name, where a valid pointer would get E_FAIL, shows that
// the null check comes first.
TEST_F(PinPropertiesTest, NullResults) {
    EXPECT_EQ(E_POINTER, m_common->get_FilterName(nullptr));
    EXPECT_EQ(E_POINTER, m_common->get_FilterState(nullptr));
    EXPECT_EQ(E_POINTER, m_common->get_InputPinsCount(nullptr));
    EXPECT_EQ(E_POINTER, m_common->get_OutputPinsCount(nullptr));
    EXPECT_EQ(E_POINTER, m_common->get_InputPinName(0, nullptr));
    EXPECT_EQ(E_POINTER, m_common->get_IsQORLInputPinConnected(0, nullptr));
    for (const LongCase& c : kAnswered) {
        EXPECT_EQ(E_POINTER, (m_common.Get()->*c.property)(0, nullptr)) << c.name;
    }
}

// Without a graph the filter counts as stopped, state 0. The pin counts are 1 and 1 although this
// test never enumerates the pins, so counting does not depend on their having been created.
TEST_F(PinPropertiesTest, FilterOutsideAGraph) {
    LONG state = kUntouched;
    EXPECT_EQ(S_OK, m_common->get_FilterState(&state));
    EXPECT_EQ(0, state);
    LONG count = 0;
    EXPECT_EQ(S_OK, m_common->get_InputPinsCount(&count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(S_OK, m_common->get_OutputPinsCount(&count));
    EXPECT_EQ(1, count);
    CBstr name;
    EXPECT_EQ(S_OK, m_common->get_FilterName(name.Receive()));
    EXPECT_EQ(kFilterWideName, name.Text());
}

// Before the first pin enumeration the pins do not exist.
TEST_F(PinPropertiesTest, PinsNotCreatedYet) {
    // A missing pin is reported in three ways: S_FALSE for the connection flags, E_FAIL for the
    // names, and S_OK with -1 for the sizes. S_FALSE passes a SUCCEEDED test although the flag was
    // not written, so callers must compare with S_OK.
    for (BoolProperty property :
         {&IQMMCommon::get_IsQORLInputPinConnected, &IQMMCommon::get_IsQORLOutputPinConnected}) {
        VARIANT_BOOL connected = 7;
        EXPECT_EQ(S_FALSE, (m_common.Get()->*property)(0, &connected));
        EXPECT_EQ(7, connected);
    }
    for (TextProperty property : {&IQMMCommon::get_InputPinName, &IQMMCommon::get_OutputPinName}) {
        BSTR name = nullptr;
        EXPECT_EQ(E_FAIL, (m_common.Get()->*property)(0, &name));
        EXPECT_EQ(nullptr, name);
    }
    // The -1 is really written, since the value started as kUntouched.
    for (const LongCase& c : kSizes) {
        LONG value = kUntouched;
        EXPECT_EQ(S_OK, (m_common.Get()->*c.property)(0, &value)) << c.name;
        EXPECT_EQ(-1, value) << c.name;
    }
}

// The same calls as in PinsNotCreatedYet, after the pins exist: the flags now answer S_OK with
// VARIANT_FALSE and the names are there, while the sizes stay at -1 until a connection brings a
// format.
TEST_F(PinPropertiesTest, PinsNotConnected) {
    CreatePins();
    for (BoolProperty property :
         {&IQMMCommon::get_IsQORLInputPinConnected, &IQMMCommon::get_IsQORLOutputPinConnected}) {
        VARIANT_BOOL connected = 7;
        EXPECT_EQ(S_OK, (m_common.Get()->*property)(0, &connected));
        EXPECT_EQ(VARIANT_FALSE, connected);
    }
    // The names are the same ones GraphStateTest expects of a connected filter; they depend on the
    // pin's existence, not on its connection.
    CBstr name;
    EXPECT_EQ(S_OK, m_common->get_InputPinName(0, name.Receive()));
    EXPECT_EQ(L"XForm In", name.Text());
    EXPECT_EQ(S_OK, m_common->get_OutputPinName(0, name.Receive()));
    EXPECT_EQ(L"XForm Out", name.Text());
    for (const LongCase& c : kSizes) {
        LONG value = kUntouched;
        EXPECT_EQ(S_OK, (m_common.Get()->*c.property)(0, &value)) << c.name;
        EXPECT_EQ(-1, value) << c.name;
    }
}

} // namespace
