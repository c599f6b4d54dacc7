#include <windows.h>
#include <oleauto.h>
#include <gtest/gtest.h>

#include <cstring>

#include "persist/ValueText.h"
#include "support/UserNumberSymbols.h"

namespace {

struct ValueCase {
    const char* what;
    DWORD vt;
    LONG size;
    LONGLONG value; // the bytes of the value, little-endian
    const wchar_t* text;
};

// Copies the bits unchanged; a cast would turn 2.5 into 2.
LONGLONG BitsOf(double value) {
    LONGLONG bits = 0;
    memcpy(&bits, &value, sizeof(value));
    return bits;
}

} // namespace

// Values travel as OLE Automation's text for them and come back the same.
TEST(ValueText, ScalarsRoundTripThroughTheirText) {
    // Each value is given as its own bytes with zeros above: -1 as VT_I2 is 0xFFFF, and -100000 as
    // VT_I4 is 2^32 - 100000 = 0xFFFE7960.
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
        // Starting from 0, all eight bytes are compared, so a sign extended past c.size would also
        // show.
        LONGLONG back = 0;
        ASSERT_EQ(TextToValue(text, &back, c.size, c.vt), S_OK) << c.what;
        EXPECT_EQ(back, c.value) << c.what;
    }
}

// A text that is no value of the type fails and leaves the target as it was.
TEST(ValueText, TextThatDoesNotConvertFailsAndLeavesTheTarget) {
    const std::wstring manyDigits(1000000, L'9');
    // 1e309 lies beyond a double's largest value, about 1.8e308, and 32768 is one above the
    // largest short.
    const struct {
        const wchar_t* what;
        std::wstring text;
        DWORD vt;
    } cases[] = {
        {L"word", L"fast", VT_R8},
        {L"NaN", L"NaN", VT_R8},
        {L"inf", L"inf", VT_R8},
        {L"beyond double", L"1e309", VT_R8},
        {L"a megabyte of digits", manyDigits, VT_R8},
        {L"yes", L"yes", VT_I2},
        {L"beyond short", L"32768", VT_I2},
        {L"far beyond short", L"99999", VT_I2},
    };
    for (const auto& c : cases) {
        LONGLONG target = 0x0123456789ABCDEF;
        const LONG size = c.vt == VT_R8 ? 8 : 2;
        EXPECT_TRUE(FAILED(TextToValue(c.text, &target, size, c.vt))) << c.what;
        EXPECT_EQ(target, 0x0123456789ABCDEF) << c.what;
    }
}

// A real number is read with '.' or ',' as its decimal mark, whichever locale wrote it, and with
// the user's own mark; it has no thousands, so a second mark is no number.
TEST(ValueText, RealNumbersReadWithEitherDecimalMark) {
    const struct {
        const wchar_t* text;
        HRESULT result;
        double value;
    } cases[] = {
        {L"2.5", S_OK, 2.5},
        {L"2,5", S_OK, 2.5},
        {L"0,01", S_OK, 0.01},
        {L"-1,25E+01", S_OK, -12.5},
        {L"10", S_OK, 10.0},
        {L"2,5.0", DISP_E_TYPEMISMATCH, 0},
        {L"1.000,5", DISP_E_TYPEMISMATCH, 0},
        {L"1,000,000", DISP_E_TYPEMISMATCH, 0},
        {L"2..5", DISP_E_TYPEMISMATCH, 0},
        {L"2,5x", DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        double r8 = -7;
        EXPECT_EQ(TextToValue(c.text, &r8, sizeof(r8), VT_R8), c.result) << c.text;
        EXPECT_EQ(r8, c.result == S_OK ? c.value : -7) << c.text;
        float r4 = -7;
        EXPECT_EQ(TextToValue(c.text, &r4, sizeof(r4), VT_R4), c.result) << c.text;
        EXPECT_EQ(r4, c.result == S_OK ? static_cast<float>(c.value) : -7.0f) << c.text;
    }
}

// A user whose decimal mark is neither '.' nor ',' reads back what the conversion wrote.
TEST(ValueText, RealNumberWithTheUsersOwnMarkReadsBack) {
    const CUserNumberSymbols symbols(L"/", L" ");
    ASSERT_TRUE(symbols.Applied());
    const double value = 2.5;
    std::wstring text;
    ASSERT_EQ(ValueToText(&value, sizeof(value), VT_R8, &text), S_OK);
    ASSERT_EQ(text, L"2/5");
    double back = 0;
    ASSERT_EQ(TextToValue(text, &back, sizeof(back), VT_R8), S_OK);
    EXPECT_EQ(back, 2.5);
    EXPECT_EQ(TextToValue(L"2/5,1", &back, sizeof(back), VT_R8), DISP_E_TYPEMISMATCH);
}

// Only scalars within a VARIANT's 8-byte value area are values.
TEST(ValueText, SizesBeyondTheValueAreaAndPointerTypesAreRefused) {
    BYTE area[16] = {};
    std::wstring text;
    EXPECT_EQ(ValueToText(area, 9, VT_R8, &text), E_INVALIDARG);
    EXPECT_EQ(ValueToText(area, -1, VT_I2, &text), E_INVALIDARG);
    EXPECT_EQ(TextToValue(L"1", area, 9, VT_R8), E_INVALIDARG);
    // Text from a VT_DISPATCH value is no error but empty; the zeroed area makes the pointer null.
    ASSERT_EQ(ValueToText(area, sizeof(void*), VT_DISPATCH, &text), S_OK);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(TextToValue(L"abc", area, sizeof(void*), VT_BSTR), E_FAIL);
    EXPECT_EQ(std::vector<BYTE>(area, area + 16), std::vector<BYTE>(16, 0));
}

TEST(ValueText, BstrValueGivesItsTextAndStaysTheCallers) {
    BSTR value = SysAllocString(L"as is");
    std::wstring text;
    // The BSTR is only read, so it stays valid and the caller frees it once.
    ASSERT_EQ(ValueToText(&value, sizeof(value), VT_BSTR, &text), S_OK);
    EXPECT_EQ(text, L"as is");
    EXPECT_EQ(SysStringLen(value), 5u); // still alive
    SysFreeString(value);
}
