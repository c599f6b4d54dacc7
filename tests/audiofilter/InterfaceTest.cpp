/*
 * Tests what the audio tempo filter answers through its COM interfaces: names, pins, property
 * pages, audio properties, rate control, script dispatch, and settings kept in a stream, the
 * registry, an XML file or memory. The settings tests set values in one filter, pass them through
 * one medium and read them from a second filter. A new filter loads its registry key, so the
 * fixture clears that key before creating one and again after the test. The last test builds a
 * connected graph for each format in its table.
 */
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AudioTempoGraph.h"
#include "common/SettingsKey.h"
#include "support/TestFiles.h"

using Microsoft::WRL::ComPtr;

namespace {

// The members are interfaces of one filter object, so a rate set through m_control is what
// m_common commits or exports.
class AudioTempoObjectTest : public testing::Test {
protected:
    // The key goes first because the filter reads it when created: a value left by an interrupted
    // run would otherwise replace the defaults the tests count on, enabled at 1.0.
    void SetUp() override {
        DeleteAudioTempoSettings();
        m_filter = NewAudioTempo();
        ASSERT_TRUE(m_filter);
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_common));
    }
    // Runs after a failed ASSERT too, so values a test wrote to the registry do not reach the next
    // one.
    void TearDown() override { DeleteAudioTempoSettings(); }

    // The starting values 99 and -1 match no caller's expectation, so a getter that answers S_OK
    // without writing fails. Rates are compared exactly, which works because those used here, such
    // as 0.75 or 3.5, have exact binary forms.
    static void ExpectValues(IQMVDynRateCtrl* control, VARIANT_BOOL enable, double rate) {
        VARIANT_BOOL gotEnable = 99;
        double gotRate = -1;
        ASSERT_EQ(S_OK, control->get_Enable(&gotEnable));
        ASSERT_EQ(S_OK, control->get_Rate(&gotRate));
        EXPECT_EQ(enable, gotEnable);
        EXPECT_EQ(rate, gotRate);
    }

    // The returned interface holds its own reference, which keeps the new filter alive after the
    // local pointer goes. EXPECT is used since ASSERT needs a function returning void.
    static ComPtr<IQMVDynRateCtrl> NewControl() {
        ComPtr<IQMVDynRateCtrl> control;
        ComPtr<IBaseFilter> filter = NewAudioTempo();
        EXPECT_TRUE(filter);
        if (filter) {
            EXPECT_HRESULT_SUCCEEDED(filter.As(&control));
        }
        return control;
    }

    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMVDynRateCtrl> m_control;
    ComPtr<IQMMCommon> m_common;
};

TEST_F(AudioTempoObjectTest, NamesPinsAndClass) {
    ComPtr<IQMAVBase> base;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&base));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, base->GetFilterName(&name));
    EXPECT_STREQ(L"QORL Audio Tempo Filter", name);
    SysFreeString(name);
    ASSERT_EQ(S_OK, m_common->get_FilterName(&name));
    EXPECT_STREQ(L"QORL Audio Tempo Filter", name);
    SysFreeString(name);
    CLSID clsid{};
    ASSERT_EQ(S_OK, m_filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QMAAudioTempo, clsid);

    const struct {
        PIN_DIRECTION direction;
        const wchar_t* id;
        const wchar_t* name;
    } pins[] = {{PINDIR_INPUT, L"In", L"Input"}, {PINDIR_OUTPUT, L"Out", L"Output"}};
    for (const auto& pin : pins) {
        ComPtr<IPin> found;
        ASSERT_EQ(S_OK, m_filter->FindPin(pin.id, &found));
        PIN_INFO info{};
        ASSERT_HRESULT_SUCCEEDED(found->QueryPinInfo(&info));
        EXPECT_STREQ(pin.name, info.achName);
        EXPECT_EQ(pin.direction, info.dir);
        // QueryPinInfo adds a reference to the filter it reports; without this Release the filter
        // would never be destroyed.
        info.pFilter->Release();
        BSTR pinName = nullptr;
        // Indexes count within one direction, so the output pin is output 0, not pin 1.
        const HRESULT hr = pin.direction == PINDIR_INPUT ? m_common->get_InputPinName(0, &pinName)
                                                         : m_common->get_OutputPinName(0, &pinName);
        ASSERT_EQ(S_OK, hr);
        EXPECT_STREQ(pin.name, pinName);
        SysFreeString(pinName);
    }
    EXPECT_EQ(E_INVALIDARG, m_common->get_InputPinName(1, &name));
}

TEST_F(AudioTempoObjectTest, PropertyPagesRatePageFirst) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&pages));
    CAUUID list{};
    ASSERT_EQ(S_OK, pages->GetPages(&list));
    ASSERT_EQ(2u, list.cElems);
    EXPECT_EQ(CLSID_AudioTempoPropertyPage, list.pElems[0]);
    EXPECT_EQ(CLSID_AudioTempoAboutPage, list.pElems[1]);
    CoTaskMemFree(list.pElems);
}

// Unconnected, the audio properties answer -1; the video ones keep the common default.
TEST_F(AudioTempoObjectTest, CommonPropertiesWhileUnconnected) {
    using Getter = HRESULT (STDMETHODCALLTYPE IQMMCommon::*)(LONG, LONG*);
    // In the E_NOTIMPL rows the expected value is 77, the number each call starts from, so they
    // also prove the output was left untouched. The -1 and 2 of the other rows prove a write.
    const struct {
        const char* name;
        Getter getter;
        HRESULT result;
        LONG value;
    } cases[] = {
        {"InChannels", &IQMMCommon::get_InChannels, S_OK, -1},
        {"OutChannels", &IQMMCommon::get_OutChannels, S_OK, -1},
        {"InBitsPerSample", &IQMMCommon::get_InBitsPerSample, S_OK, -1},
        {"OutBitsPerSample", &IQMMCommon::get_OutBitsPerSample, S_OK, -1},
        {"InSamplesPerSec", &IQMMCommon::get_InSamplesPerSec, S_OK, -1},
        {"OutSamplesPerSec", &IQMMCommon::get_OutSamplesPerSec, S_OK, -1},
        {"InputPinStreamType", &IQMMCommon::get_InputPinStreamType, S_OK, 2},
        {"OutputPinStreamType", &IQMMCommon::get_OutputPinStreamType, S_OK, 2},
        {"InWidth", &IQMMCommon::get_InWidth, E_NOTIMPL, 77},
        {"InHeight", &IQMMCommon::get_InHeight, E_NOTIMPL, 77},
        {"OutWidth", &IQMMCommon::get_OutWidth, E_NOTIMPL, 77},
        {"OutHeight", &IQMMCommon::get_OutHeight, E_NOTIMPL, 77},
        {"InBits", &IQMMCommon::get_InBits, E_NOTIMPL, 77},
        {"OutBits", &IQMMCommon::get_OutBits, E_NOTIMPL, 77},
    };
    for (const auto& c : cases) {
        LONG value = 77;
        EXPECT_EQ(c.result, (m_common.Get()->*c.getter)(0, &value)) << c.name;
        EXPECT_EQ(c.value, value) << c.name;
    }
    LONG value = 77;
    EXPECT_EQ(E_INVALIDARG, m_common->get_InChannels(1, &value));
    EXPECT_EQ(E_POINTER, m_common->get_InChannels(0, nullptr));
    VARIANT_BOOL connected = VARIANT_TRUE;
    ASSERT_EQ(S_OK, m_common->get_IsQORLInputPinConnected(0, &connected));
    EXPECT_EQ(VARIANT_FALSE, connected);
    LONG state = -1;
    ASSERT_EQ(S_OK, m_common->get_FilterState(&state));
    EXPECT_EQ(State_Stopped, state);
}

TEST_F(AudioTempoObjectTest, RateSetterKeepsItsBounds) {
    // The rows run in order on one filter and `held` carries over: 0.01 is set by the second row
    // and must survive the four refusals after it. The bounds 0.01 and 10.0 are themselves
    // accepted. A refusal is S_FALSE, which SUCCEEDED takes as success, so a caller has to compare
    // with S_OK. NaN has its own row because ordered comparisons with it are false, and a test for
    // too low or too high would let it through.
    const struct {
        double rate;
        HRESULT result;
        double held;
    } cases[] = {{10.0, S_OK, 10.0},
                 {0.01, S_OK, 0.01},
                 {10.5, S_FALSE, 0.01},
                 {0.005, S_FALSE, 0.01},
                 {std::numeric_limits<double>::quiet_NaN(), S_FALSE, 0.01},
                 {-1.0, S_FALSE, 0.01},
                 {2.0, S_OK, 2.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, m_control->put_Rate(c.rate)) << c.rate;
        double rate = 0;
        ASSERT_EQ(S_OK, m_control->get_Rate(&rate));
        EXPECT_EQ(c.held, rate) << c.rate;
    }
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0); it has to read back as VARIANT_TRUE.
    ASSERT_EQ(S_OK, m_control->put_Enable(5));
    ExpectValues(m_control.Get(), VARIANT_TRUE, 2.0);
    // At rate 2.0 a duration of 800 becomes 800 / 2.0 = 400, written back in place.
    LONGLONG duration = 800;
    ASSERT_EQ(S_OK, m_control->GetAdjustedDuration(&duration));
    EXPECT_EQ(400, duration);
    // Disabled first so the reset has both values to restore: enable from false to true, rate from
    // 2.0 to 1.0.
    ASSERT_EQ(S_OK, m_control->put_Enable(VARIANT_FALSE));
    ASSERT_EQ(S_OK, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    ExpectValues(m_control.Get(), VARIANT_TRUE, 1.0);
}

// Scripts reach both interfaces by name through the one dispatch.
TEST_F(AudioTempoObjectTest, ScriptDispatchReachesRateAndCommonMembers) {
    ComPtr<IDispatch> dispatch;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&dispatch));
    wchar_t rateName[] = L"Rate";
    LPOLESTR names[] = {rateName};
    DISPID rateId = DISPID_UNKNOWN;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &rateId));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;
    value.dblVal = 3.5;
    // Automation passes the new value of a property put as an argument named DISPID_PROPERTYPUT;
    // the two ones in DISPPARAMS say one argument, one of them named.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put = {&value, &named, 1, 1};
    ASSERT_EQ(S_OK, dispatch->Invoke(rateId, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr,
                                     nullptr, nullptr));
    ExpectValues(m_control.Get(), VARIANT_TRUE, 3.5);

    wchar_t channelsName[] = L"InChannels";
    names[0] = channelsName;
    DISPID channelsId = DISPID_UNKNOWN;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &channelsId));
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 0;
    DISPPARAMS get = {&index, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, dispatch->Invoke(channelsId, IID_NULL, 0, DISPATCH_PROPERTYGET, &get, &result,
                                     nullptr, nullptr));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(-1, result.lVal);
}

TEST_F(AudioTempoObjectTest, StreamFormRoundTrip) {
    ComPtr<IPersistStream> persist;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&persist));
    CLSID clsid{};
    ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QMAAudioTempo, clsid);
    ULARGE_INTEGER size{};
    ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
    // GetSizeMax may by contract be only an upper bound; here it has to equal the size Save
    // writes, which is checked on the stream below.
    EXPECT_EQ(34u, size.QuadPart);
    // Both values differ from the defaults, so the second filter cannot show them without a
    // successful load.
    ASSERT_EQ(S_OK, m_control->put_Rate(0.75));
    ASSERT_EQ(S_OK, m_control->put_Enable(VARIANT_FALSE));
    ComPtr<IStream> stream;
    ASSERT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    STATSTG stat{};
    ASSERT_HRESULT_SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(34u, stat.cbSize.QuadPart);

    ComPtr<IBaseFilter> other = NewAudioTempo();
    ASSERT_TRUE(other);
    ComPtr<IPersistStream> otherPersist;
    ASSERT_HRESULT_SUCCEEDED(other.As(&otherPersist));
    LARGE_INTEGER zero{};
    // Save leaves the stream position behind the last byte, so Load would find nothing without
    // going back to the start.
    ASSERT_HRESULT_SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, otherPersist->Load(stream.Get()));
    ComPtr<IQMVDynRateCtrl> otherControl;
    ASSERT_HRESULT_SUCCEEDED(other.As(&otherControl));
    ExpectValues(otherControl.Get(), VARIANT_FALSE, 0.75);
}

// Settings committed to the filter's own key come back in a new filter, and so do values
// written there in the readable registry form.
TEST_F(AudioTempoObjectTest, NewFilterLoadsItsRegistryKey) {
    ASSERT_EQ(S_OK, m_control->put_Rate(1.5));
    ASSERT_EQ(S_OK, m_common->CommitSettings());
    ExpectValues(NewControl().Get(), VARIANT_TRUE, 1.5);

    // Both differ from the 1.5 and true just read, so the next filter's 3.0 and false have to come
    // from this text.
    const struct {
        const char* name;
        const char* text;
    } values[] = {{"Enable", "0"}, {"Rate", "3"}};
    for (const auto& v : values) {
        // The size of a REG_SZ value counts the terminating zero, hence the + 1: two bytes for
        // "3".
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueA(HKEY_CURRENT_USER, kAudioTempoSettingsKeyPath, v.name, REG_SZ,
                                  v.text, static_cast<DWORD>(strlen(v.text) + 1)));
    }
    ExpectValues(NewControl().Get(), VARIANT_FALSE, 3.0);
}

TEST_F(AudioTempoObjectTest, SettingsTransfersThroughFilesAndMemory) {
    ASSERT_EQ(S_OK, m_control->put_Rate(2.5));
    ASSERT_EQ(S_OK, m_control->put_Enable(VARIANT_FALSE));
    const std::wstring xml = BuildDirPath(L"audio-tempo-settings.xml");
    ASSERT_FALSE(xml.empty());
    BSTR xmlPath = SysAllocString(xml.c_str());
    ASSERT_EQ(S_OK, m_common->ExportSettings(xmlPath));
    LONG size = 0;
    // Without a buffer the call only reports the size; the second call fills a buffer of that
    // size.
    ASSERT_EQ(S_OK, m_common->WriteToMemory(nullptr, &size));
    std::vector<unsigned char> memory(static_cast<size_t>(size));
    ASSERT_EQ(S_OK, m_common->WriteToMemory(memory.data(), &size));

    // This test commits nothing to the registry, so both new filters start from the defaults, and
    // 2.5 with false can only come from the file or the memory block.
    ComPtr<IBaseFilter> fromFile = NewAudioTempo();
    ComPtr<IQMMCommon> fileCommon;
    ASSERT_HRESULT_SUCCEEDED(fromFile.As(&fileCommon));
    EXPECT_EQ(S_OK, fileCommon->ImportSettings(xmlPath));
    ComPtr<IQMVDynRateCtrl> fileControl;
    ASSERT_HRESULT_SUCCEEDED(fromFile.As(&fileControl));
    ExpectValues(fileControl.Get(), VARIANT_FALSE, 2.5);
    SysFreeString(xmlPath);
    DeleteFileW(xml.c_str());

    ComPtr<IBaseFilter> fromMemory = NewAudioTempo();
    ComPtr<IQMMCommon> memoryCommon;
    ASSERT_HRESULT_SUCCEEDED(fromMemory.As(&memoryCommon));
    EXPECT_EQ(S_OK, memoryCommon->LoadFromMemory(memory.data()));
    ComPtr<IQMVDynRateCtrl> memoryControl;
    ASSERT_HRESULT_SUCCEEDED(fromMemory.As(&memoryControl));
    ExpectValues(memoryControl.Get(), VARIANT_FALSE, 2.5);
}

// Connected, the audio properties answer the connection's format on both sides.
class ConnectedPropertiesTest : public AudioTempoGraph {};

TEST_F(ConnectedPropertiesTest, AudioPropertiesFollowTheConnection) {
    // The rows differ in all three properties, so an answer kept from an earlier round fails. The
    // mask 0x3F has six bits set, one for each channel of 5.1. Input and output expect the same
    // format because a tempo change alters the number of frames, not their layout.
    const struct {
        const char* name;
        AudioTypeShape shape;
        LONG channels;
        LONG bits;
        LONG rate;
    } cases[] = {{"8-bit mono", PcmSpec(8, 1, 8000), 1, 8, 8000},
                 {"float 5.1", Extensible(FloatSpec(6, 96000), 0x3F), 6, 32, 96000},
                 {"24-bit stereo", PcmSpec(24, 2, 44100), 2, 24, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once; each round undoes that and starts again, and
        // the framework's own TearDown closes the last round. m_type is replaced in between so the
        // new graph connects with this row's format.
        TearDown();
        m_type = MakeAudioType(c.shape);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(AddAndConnect());
        ComPtr<IQMMCommon> common;
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&common));
        using Getter = HRESULT (STDMETHODCALLTYPE IQMMCommon::*)(LONG, LONG*);
        const struct {
            Getter getter;
            LONG expected;
        } answers[] = {{&IQMMCommon::get_InChannels, c.channels},
                       {&IQMMCommon::get_OutChannels, c.channels},
                       {&IQMMCommon::get_InBitsPerSample, c.bits},
                       {&IQMMCommon::get_OutBitsPerSample, c.bits},
                       {&IQMMCommon::get_InSamplesPerSec, c.rate},
                       {&IQMMCommon::get_OutSamplesPerSec, c.rate}};
        for (const auto& answer : answers) {
            LONG value = 0;
            ASSERT_EQ(S_OK, (common.Get()->*answer.getter)(0, &value));
            EXPECT_EQ(answer.expected, value);
        }
        LONG width = 77;
        EXPECT_EQ(E_NOTIMPL, common->get_InWidth(0, &width));
    }
}

} // namespace
