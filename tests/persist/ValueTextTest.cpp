#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <cstring>

#include "persist/ValueText.h"

namespace {

struct ValueCase {
    const char* what;
    DWORD vt;
    LONG size;
    LONGLONG value; // the bytes of the value, little-endian
    const wchar_t* text;
};

LONGLONG BitsOf(double value) {
    LONGLONG bits = 0;
    memcpy(&bits, &value, sizeof(value));
    return bits;
}

} // namespace

// Values travel as OLE Automation's text for them and come back the same.
TEST(ValueText, ScalarsRoundTripThroughTheirText) {
    const ValueCase cases[] = {
        {"VT_I2 -1", VT_I2, 2, 0xFFFF, L"-1"},
        {"VT_R8 2.5", VT_R8, 8, BitsOf(2.5), L"2.5"},
        {"VT_R8 0.01", VT_R8, 8, BitsOf(0.01), L"0.01"},
        {"VT_UI1 200", VT_UI1, 1, 200, L"200"},
        {"VT_I4 -100000", VT_I4, 4, 0xFFFE7960, L"-100000"},
    };
    for (const auto& c : cases) {
        std::wstring text;
        ASSERT_EQ(ValueToText(&c.value, c.size, c.vt, &text), S_OK) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        LONGLONG back = 0;
        ASSERT_EQ(TextToValue(text, &back, c.size, c.vt), S_OK) << c.what;
        EXPECT_EQ(back, c.value) << c.what;
    }
}

TEST(ValueText, TextThatDoesNotConvertLeavesTheTarget) {
    double rate = 4.0;
    EXPECT_EQ(TextToValue(L"fast", &rate, sizeof(rate), VT_R8), S_OK);
    EXPECT_EQ(rate, 4.0);
    SHORT flag = 3;
    EXPECT_EQ(TextToValue(L"99999", &flag, sizeof(flag), VT_I2), S_OK); // overflow
    EXPECT_EQ(flag, 3);
}

// Only scalars within a VARIANT's 8-byte value area are values.
TEST(ValueText, SizesBeyondTheValueAreaAndPointerTypesAreRefused) {
    BYTE area[16] = {};
    std::wstring text;
    EXPECT_EQ(ValueToText(area, 9, VT_R8, &text), E_INVALIDARG);
    EXPECT_EQ(ValueToText(area, -1, VT_I2, &text), E_INVALIDARG);
    EXPECT_EQ(TextToValue(L"1", area, 9, VT_R8), E_INVALIDARG);
    ASSERT_EQ(ValueToText(area, sizeof(void*), VT_DISPATCH, &text), S_OK);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(TextToValue(L"abc", area, sizeof(void*), VT_BSTR), E_FAIL);
    EXPECT_EQ(std::vector<BYTE>(area, area + 16), std::vector<BYTE>(16, 0));
}

TEST(ValueText, BstrValueGivesItsTextAndStaysTheCallers) {
    BSTR value = SysAllocString(L"as is");
    std::wstring text;
    ASSERT_EQ(ValueToText(&value, sizeof(value), VT_BSTR, &text), S_OK);
    EXPECT_EQ(text, L"as is");
    EXPECT_EQ(SysStringLen(value), 5u); // still alive
    SysFreeString(value);
}
