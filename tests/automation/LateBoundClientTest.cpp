// A late-bound client drives the filter made from the built module through IDispatch only,
// as a script would: every member by name, arguments as variants.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <strmif.h>

#include "LateBoundFilter.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kFilterName[] = L"QORL Video Dynamic Rate Control Filter";

// NAN compares unequal to everything, itself included, so a result of another type fails any
// equality check on the rate.
double RateOf(const DispatchCall& call) {
    return call.result.Type() == VT_R8 ? V_R8(&call.result.Value()) : NAN;
}

// 99 stands for a result that is not a boolean; it equals neither VARIANT_TRUE (-1) nor
// VARIANT_FALSE (0).
int BoolOf(const DispatchCall& call) {
    return call.result.Type() == VT_BOOL ? V_BOOL(&call.result.Value()) : 99;
}

// The fallback is -99 rather than -1, because -1 is a real answer of the size properties when
// nothing is connected.
LONG LongOf(const DispatchCall& call) {
    return call.result.Type() == VT_I4 ? V_I4(&call.result.Value()) : -99;
}

std::wstring TextOf(const DispatchCall& call) {
    // A null BSTR is a valid way to pass empty text, but a std::wstring cannot be built from a
    // null pointer, so it is caught here along with results of other types.
    if (call.result.Type() != VT_BSTR || V_BSTR(&call.result.Value()) == nullptr) {
        return L"(none)";
    }
    return V_BSTR(&call.result.Value());
}

using LateBoundClientTest = LateBoundFilter;

TEST_F(LateBoundClientTest, RateByName) {
    EXPECT_EQ(2, DispIdOf(m_filter.Get(), L"Rate"));
    DispatchCall put = Put(m_filter.Get(), L"Rate", Variant::Double(2.0));
    EXPECT_EQ(S_OK, put.hr);
    DispatchCall get = Get(m_filter.Get(), L"Rate");
    EXPECT_EQ(S_OK, get.hr);
    EXPECT_EQ(2.0, RateOf(get));

    // A refused rate is a success code of the setter; the rate stays.
    put = Put(m_filter.Get(), L"Rate", Variant::Double(10.5));
    // The client sees plain S_OK for the refused 10.5, so reading the rate back is the only way to
    // notice that it is still 2.0.
    EXPECT_EQ(S_OK, put.hr) << std::hex << put.hr;
    EXPECT_EQ(2.0, RateOf(Get(m_filter.Get(), L"Rate")));

    // A script's text and integer arguments are converted to the parameter's type.
    EXPECT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Text(L"4")).hr);
    EXPECT_EQ(4.0, RateOf(Get(m_filter.Get(), L"Rate")));
    // The integer 10 arrives as 10.0 and is accepted, while 10.5 above was refused.
    EXPECT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Long(10)).hr);
    EXPECT_EQ(10.0, RateOf(Get(m_filter.Get(), L"Rate")));
}

TEST_F(LateBoundClientTest, EnableByName) {
    EXPECT_EQ(VARIANT_TRUE, BoolOf(Get(m_filter.Get(), L"Enable")));
    EXPECT_EQ(S_OK, Put(m_filter.Get(), L"Enable", Variant::Bool(false)).hr);
    EXPECT_EQ(VARIANT_FALSE, BoolOf(Get(m_filter.Get(), L"Enable")));
    // Conversion to a boolean turns any nonzero number into VARIANT_TRUE, so 5 reads back as -1
    // and not as 5.
    EXPECT_EQ(S_OK, Put(m_filter.Get(), L"Enable", Variant::Long(5)).hr);
    EXPECT_EQ(VARIANT_TRUE, BoolOf(Get(m_filter.Get(), L"Enable")));
}

TEST_F(LateBoundClientTest, ResetToDefaultsEx) {
    // Both settings are moved off their defaults, so the reads after the reset show that it
    // restored each of them.
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Double(3.0)).hr);
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Enable", Variant::Bool(false)).hr);
    // Any level is accepted.
    EXPECT_EQ(S_OK, Call(m_filter.Get(), L"ResetToDefaultsEx", {Variant::Long(7)}).hr);
    EXPECT_EQ(1.0, RateOf(Get(m_filter.Get(), L"Rate")));
    EXPECT_EQ(VARIANT_TRUE, BoolOf(Get(m_filter.Get(), L"Enable")));
}

// The duration goes in and comes back through the caller's variable.
TEST_F(LateBoundClientTest, GetAdjustedDurationInOut) {
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Double(2.0)).hr);
    // At rate 2.0 a duration of 800 becomes 800 / 2 = 400. The variant carries the address of this
    // variable, which must therefore stay alive during the call.
    LONGLONG duration = 800;
    DispatchCall call =
        Call(m_filter.Get(), L"GetAdjustedDuration", {Variant::Int64Ref(&duration)});
    EXPECT_EQ(S_OK, call.hr);
    EXPECT_EQ(400, duration);
    LONGLONG byValue = 800;
    // An argument passed by value is accepted too, but there is no caller's variable to receive
    // the adjusted duration, so only the code of the call is checked.
    call = Call(m_filter.Get(), L"GetAdjustedDuration", {Variant::Int64(byValue)});
    EXPECT_EQ(S_OK, call.hr) << std::hex << call.hr;
}

// One faulty call, given by dispatch id instead of by name. That leaves the name lookup out of the
// test and allows ids that belong to no member.
struct ArgumentErrorCase {
    const char* what;
    bool common; // the common dispatch, else the filter's IDispatch
    DISPID id;
    WORD flags;
    std::vector<Variant> args;
    HRESULT hr;
};

class LateBoundArgumentErrors : public LateBoundFilter,
                                public testing::WithParamInterface<ArgumentErrorCase> {};

// The dispatch answers what the type information answers for the same call, and the
// filter's values stay as they were.
TEST_P(LateBoundArgumentErrors, AnswerOfTheTypeInformation) {
    const ArgumentErrorCase& c = GetParam();
    IDispatch* dispatch = c.common ? m_common.Get() : m_filter.Get();
    DispatchCall call = Invoke(dispatch, c.id, c.flags, c.args);
    EXPECT_EQ(c.hr, call.hr) << std::hex << call.hr;

    ComPtr<ITypeInfo> type;
    ASSERT_HRESULT_SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type));
    DispatchCall direct = InvokeTypeInfo(type.Get(), dispatch, c.id, c.flags, c.args);
    EXPECT_EQ(direct.hr, call.hr);
    // For a type mismatch Invoke also reports which argument was at fault, and that position has
    // to agree as well.
    EXPECT_EQ(direct.argError, call.argError);
    // Read after both calls, so neither of them may have changed a setting before failing. The
    // expected values are the defaults.
    EXPECT_EQ(1.0, RateOf(Get(m_filter.Get(), L"Rate")));
    EXPECT_EQ(VARIANT_TRUE, BoolOf(Get(m_filter.Get(), L"Enable")));
}

// On the filter's dispatch the ids are 1 Enable, 2 Rate, 3 ResetToDefaultsEx and 4
// GetAdjustedDuration; on the common one 1 is FilterName and 11 is InputPinName. The same number
// thus means different members, depending on the flag that picks the dispatch. A wrong argument
// count, an unconvertible text, an unknown id and a put on a read-only property each have their
// own error code.
INSTANTIATE_TEST_SUITE_P(
    Cases, LateBoundArgumentErrors,
    testing::Values(
        ArgumentErrorCase{
            "reset without level", false, 3, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
        ArgumentErrorCase{"rate from a word",
                          false,
                          2,
                          DISPATCH_PROPERTYPUT,
                          {Variant::Text(L"fast")},
                          DISP_E_TYPEMISMATCH},
        ArgumentErrorCase{"enable from a word",
                          false,
                          1,
                          DISPATCH_PROPERTYPUT,
                          {Variant::Text(L"on")},
                          DISP_E_TYPEMISMATCH},
        ArgumentErrorCase{"duration from a word",
                          false,
                          4,
                          DISPATCH_METHOD,
                          {Variant::Text(L"long")},
                          DISP_E_TYPEMISMATCH},
        ArgumentErrorCase{"unknown member", false, 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        ArgumentErrorCase{"pin name of a word",
                          true,
                          11,
                          DISPATCH_PROPERTYGET,
                          {Variant::Text(L"first")},
                          DISP_E_TYPEMISMATCH},
        ArgumentErrorCase{
            "pin name without index", true, 11, DISPATCH_PROPERTYGET, {}, DISP_E_BADPARAMCOUNT},
        ArgumentErrorCase{"put of a read-only name",
                          true,
                          1,
                          DISPATCH_PROPERTYPUT,
                          {Variant::Text(L"x")},
                          DISP_E_MEMBERNOTFOUND},
        ArgumentErrorCase{"common dispid beyond the table",
                          true,
                          32,
                          DISPATCH_PROPERTYGET,
                          {Variant::Long(0)},
                          DISP_E_MEMBERNOTFOUND}),
    [](const testing::TestParamInfo<ArgumentErrorCase>& testCase) {
        // gtest allows only letters, digits and underscores in test names, so "put of a read-only
        // name" becomes "put_of_a_read_only_name". The descriptions must stay distinct after this
        // replacement.
        std::string name;
        for (const char* c = testCase.param.what; *c != '\0'; ++c) {
            // The cast is needed because isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST_F(LateBoundClientTest, InterfaceIdOtherThanNull) {
    for (IDispatch* dispatch : {m_filter.Get(), m_common.Get()}) {
        // Id 1 is a readable property on both dispatches, Enable on one and FilterName on the
        // other, so the interface id is the only thing wrong with the call. Invoke requires
        // IID_NULL there.
        DispatchCall call = Invoke(dispatch, 1, DISPATCH_PROPERTYGET, {}, IID_IDispatch);
        EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, call.hr);
    }
}

// Common answers of a filter outside a graph whose pins do not exist yet.
TEST_F(LateBoundClientTest, CommonProperties) {
    DispatchCall name = Get(m_common.Get(), L"FilterName");
    EXPECT_EQ(S_OK, name.hr);
    EXPECT_EQ(kFilterName, TextOf(name));
    EXPECT_EQ(0, LongOf(Get(m_common.Get(), L"FilterState")));
    // The pin counts are 1 although no pin object exists yet, so they do not depend on the pins
    // having been created.
    EXPECT_EQ(1, LongOf(Get(m_common.Get(), L"InputPinsCount")));
    EXPECT_EQ(1, LongOf(Get(m_common.Get(), L"OutputPinsCount")));
    EXPECT_EQ(1, LongOf(Get(m_common.Get(), L"InputPinStreamType", {Variant::Long(0)})));
    EXPECT_EQ(1, LongOf(Get(m_common.Get(), L"OutputPinStreamType", {Variant::Long(0)})));
    // Without a connection there is no format to take a size from, and the property answers -1 as
    // a success, not as an error.
    EXPECT_EQ(-1, LongOf(Get(m_common.Get(), L"InWidth", {Variant::Long(0)})));
    EXPECT_EQ(-1, LongOf(Get(m_common.Get(), L"OutBits", {Variant::Long(0)})));
}

// Once a host has enumerated the pins, their names come back by name too.
TEST_F(LateBoundClientTest, PinNamesByName) {
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&filter));
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    ComPtr<IPin> pin;
    // Asking for a single pin is enough: the names of both the input and the output pin are
    // available afterwards. The fetched count may be null because only one pin is requested.
    ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
    EXPECT_EQ(L"XForm In", TextOf(Get(m_common.Get(), L"InputPinName", {Variant::Long(0)})));
    EXPECT_EQ(L"XForm Out", TextOf(Get(m_common.Get(), L"OutputPinName", {Variant::Long(0)})));
    EXPECT_EQ(VARIANT_FALSE,
              BoolOf(Get(m_common.Get(), L"IsQORLInputPinConnected", {Variant::Long(0)})));
}

// Failures of the members come back as the exception of the call.
TEST_F(LateBoundClientTest, CommonFailuresAsExceptions) {
    // Invoke itself answers DISP_E_EXCEPTION, and the member's own code travels in the exception
    // data. Index 1 is past the only input pin; output pin 0 is a valid index, but its pin has not
    // been created; InChannels is not implemented, whatever its index.
    const struct {
        const wchar_t* name;
        LONG index;
        HRESULT code;
    } cases[] = {{L"InWidth", 1, E_INVALIDARG},
                 {L"OutputPinName", 0, E_FAIL},
                 {L"InChannels", 7, E_NOTIMPL},
                 {L"InputPinStreamSubType", 0, E_NOTIMPL}};
    for (const auto& c : cases) {
        DispatchCall call = Get(m_common.Get(), c.name, {Variant::Long(c.index)});
        EXPECT_EQ(DISP_E_EXCEPTION, call.hr) << std::hex << call.hr;
        EXPECT_EQ(c.code, call.exceptionCode) << std::hex << call.exceptionCode;
    }
}

TEST_F(LateBoundClientTest, SettingsThroughAFile) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns the folder with a trailing backslash, so the file name is appended
    // directly.
    const std::wstring path = std::wstring(folder) + L"qmv-late-bound.xml";
    // Removes a file left by an interrupted run, so the import can only read what this test
    // exported.
    DeleteFileW(path.c_str());
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Double(3.5)).hr);
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Enable", Variant::Bool(false)).hr);
    EXPECT_EQ(S_OK, Call(m_common.Get(), L"ExportSettings", {Variant::Text(path.c_str())}).hr);
    // The reset between export and import puts both settings back to their defaults, so 3.5 and
    // the disabled state can come only from the file.
    ASSERT_EQ(S_OK, Call(m_filter.Get(), L"ResetToDefaultsEx", {Variant::Long(0)}).hr);
    EXPECT_EQ(S_OK, Call(m_common.Get(), L"ImportSettings", {Variant::Text(path.c_str())}).hr);
    EXPECT_EQ(3.5, RateOf(Get(m_filter.Get(), L"Rate")));
    EXPECT_EQ(VARIANT_FALSE, BoolOf(Get(m_filter.Get(), L"Enable")));
    DeleteFileW(path.c_str());
}

TEST_F(LateBoundClientTest, CommittedSettingsReachANewFilter) {
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Double(0.25)).hr);
    EXPECT_EQ(S_OK, Call(m_common.Get(), L"CommitSettings").hr);
    // The new filter is given no settings by the test; its 0.25 comes from what the first one
    // committed.
    ComPtr<IDispatch> next = CreateFilter();
    ASSERT_TRUE(next);
    EXPECT_EQ(0.25, RateOf(Get(next.Get(), L"Rate")));
    // This change is not committed. If a put alone were enough to save a setting, the load below
    // would give the first filter 6.0 instead of 0.25.
    ASSERT_EQ(S_OK, Put(next.Get(), L"Rate", Variant::Double(6.0)).hr);
    EXPECT_EQ(S_OK, Call(m_common.Get(), L"LoadSettings").hr);
    EXPECT_EQ(0.25, RateOf(Get(m_filter.Get(), L"Rate")));
}

} // namespace

namespace {

// A script's byte array: a variant holding a SAFEARRAY of VT_UI1.
Variant ByteArray(const std::vector<BYTE>& bytes) {
    Variant value;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) {
        return value;
    }
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    // From here on the array belongs to the variant, so it is not destroyed in this function.
    V_VT(value.Out()) = VT_ARRAY | VT_UI1;
    V_ARRAY(value.Out()) = array;
    return value;
}

std::vector<BYTE> BytesOfArray(const VARIANT& value) {
    // Anything but a byte array gives an empty vector, which cannot equal the ten bytes the caller
    // expects.
    if (V_VT(&value) != (VT_ARRAY | VT_UI1) || V_ARRAY(&value) == nullptr) {
        return {};
    }
    SAFEARRAY* array = V_ARRAY(&value);
    // Only the first dimension is counted, which fits the one-dimensional arrays used here.
    std::vector<BYTE> bytes(array->rgsabound[0].cElements);
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        memcpy(bytes.data(), data, bytes.size());
        SafeArrayUnaccessData(array);
    }
    return bytes;
}

} // namespace

// Through dispatch, the memory transfers move the settings only in byte arrays; a scalar or
// a shorter array never reaches the methods that read or write ten bytes.
TEST_F(LateBoundClientTest, MemoryTransfersTakeOnlyByteArrays) {
    const std::vector<BYTE> atRate2_5 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
    // The by-reference variant below points at this variable, so it has to outlive every call that
    // uses that variant.
    LONG scalar = 0;
    Variant scalarRef;
    V_VT(scalarRef.Out()) = VT_BYREF | VT_I4;
    V_I4REF(scalarRef.Out()) = &scalar;
    // Numbers, text, a reference to a LONG and an array of five bytes, half the needed length, are
    // all turned down as a type mismatch.
    const std::vector<Variant> refusedLoads = {Variant::Long(5), Variant::Double(2.5),
                                               Variant::Text(L"abc"), scalarRef,
                                               ByteArray({0xFF, 0xFF, 0, 0, 0})};
    for (const Variant& argument : refusedLoads) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(m_common.Get(), L"LoadFromMemory", {argument}).hr)
            << argument.Type();
    }
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(m_common.Get(), L"WriteToMemory", {Variant::Long(5)}).hr);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(m_common.Get(), L"WriteToMemory", {scalarRef}).hr);
    // The array has the right length but is passed by value, so the method would have no variable
    // of the caller to fill.
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              Call(m_common.Get(), L"WriteToMemory", {ByteArray(atRate2_5)}).hr);
    // Still the default, so none of the refused loads changed the rate.
    EXPECT_EQ(1.0, RateOf(Get(m_filter.Get(), L"Rate")));

    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Double(2.5)).hr);
    // The variable starts as a number, so finding a byte array in it later shows that the call
    // replaced its content. The receiver refers to this variable by address; it must stay in place
    // while the receiver is in use.
    Variant received = Variant::Long(7);
    Variant receiver;
    V_VT(receiver.Out()) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(receiver.Out()) = received.Out();
    const DispatchCall written = Call(m_common.Get(), L"WriteToMemory", {receiver});
    ASSERT_EQ(S_OK, written.hr);
    // The method's return value is the number of bytes written.
    EXPECT_EQ(10, LongOf(written));
    EXPECT_EQ(atRate2_5, BytesOfArray(received.Value()));

    // Moves the rate away from 2.5 first, so that only the load can bring it back.
    ASSERT_EQ(S_OK, Put(m_filter.Get(), L"Rate", Variant::Double(1.0)).hr);
    ASSERT_EQ(S_OK, Call(m_common.Get(), L"LoadFromMemory", {received}).hr);
    EXPECT_EQ(2.5, RateOf(Get(m_filter.Get(), L"Rate")));
    // The load also accepts the array through a reference to the variable that holds it, not just
    // the array itself.
    ASSERT_EQ(S_OK, Call(m_common.Get(), L"LoadFromMemory", {receiver}).hr);
}
