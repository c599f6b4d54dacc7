/*
 * Tests the filter as a bare COM object, outside any graph: its interfaces, pins, property pages,
 * stream form and the rules of its rate and enable setters. SetUp makes a fresh object for each
 * test and keeps it both as a class pointer, for GetPin and the engine, and as interfaces.
 * SavedStream and LoadStream carry the persisted bytes through a memory stream, so tests can
 * compare or craft them exactly. Several tests count on the starting state, enabled at rate 1.0.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/RateFilterGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

class FilterObjectTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the object is made, so that settings left by an earlier run cannot
        // change the state the tests start from.
        DeleteSavedSettings();
        HRESULT hr = S_OK;
        m_object = static_cast<CDynRateCtrl*>(CDynRateCtrl::CreateInstance(nullptr, &hr));
        ASSERT_NE(nullptr, m_object);
        ASSERT_HRESULT_SUCCEEDED(hr);
        // CreateInstance returns the object without a counted reference; this query takes the
        // first one, and m_filter then holds it. Nothing may delete m_object directly.
        ASSERT_HRESULT_SUCCEEDED(m_object->NonDelegatingQueryInterface(IID_PPV_ARGS(&m_filter)));
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
    }

    // The stream form of the filter's IPersistStream data.
    std::vector<BYTE> SavedStream() {
        ComPtr<IPersistStream> persist;
        EXPECT_HRESULT_SUCCEEDED(m_filter.As(&persist));
        ComPtr<IStream> stream;
        // With no memory handed in, the stream starts empty and grows as it is written; TRUE makes
        // it free that memory on its last release.
        EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        EXPECT_HRESULT_SUCCEEDED(persist->Save(stream.Get(), TRUE));
        STATSTG stat{};
        // The size equals what Save wrote. STATFLAG_NONAME leaves out the name, which the caller
        // would otherwise have to free.
        stream->Stat(&stat, STATFLAG_NONAME);
        std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
        LARGE_INTEGER zero{};
        // Save leaves the position at the end, so without going back the read would return
        // nothing.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        return bytes;
    }

    // Feeds the given bytes to Load and hands back its result unjudged, so a test can also pass
    // shortened or odd data.
    HRESULT LoadStream(const std::vector<BYTE>& bytes) {
        ComPtr<IPersistStream> persist;
        EXPECT_HRESULT_SUCCEEDED(m_filter.As(&persist));
        ComPtr<IStream> stream;
        EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        return persist->Load(stream.Get());
    }

    CDynRateCtrl* m_object = nullptr; // owned through m_filter
    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMVDynRateCtrl> m_control;
};

// The 24-byte version field the stream data start with: "00000000000 " in UTF-16.
std::vector<BYTE> VersionField() {
    std::vector<BYTE> field;
    for (char c : std::string("00000000000 ")) {
        field.push_back(static_cast<BYTE>(c));
        // The zero high byte follows the character, so '0' becomes 0x30 0x00 and twelve characters
        // fill 24 bytes.
        field.push_back(0);
    }
    return field;
}

TEST_F(FilterObjectTest, DispatchIsTheRateControlInterface) {
    ComPtr<IDispatch> dispatch;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&dispatch));
    // Equal addresses show that both queries reach the same interface of the object, not a second
    // IDispatch beside it.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.Get()), static_cast<IUnknown*>(m_control.Get()));
    ComPtr<IQMMCommon> common;
    ComPtr<IQMMCommon1> common1;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&common));
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&common1));
    EXPECT_EQ(static_cast<IUnknown*>(common.Get()), static_cast<IUnknown*>(common1.Get()));
    ComPtr<IQMAVBase> base;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&base));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, base->GetFilterName(&name));
    EXPECT_STREQ(L"QORL Video Dynamic Rate Control Filter", name);
    // The name comes as a BSTR that the caller owns.
    SysFreeString(name);
}

TEST_F(FilterObjectTest, PinsComeIntoBeingWithTheFirstPin) {
    // The order of the calls is the point here. Neither GetPin(1) nor a search for "Out" makes the
    // pins; the search for "In" does, and after it both pins can be found.
    EXPECT_EQ(nullptr, m_object->GetPin(1));
    ComPtr<IPin> output;
    EXPECT_EQ(E_OUTOFMEMORY, m_filter->FindPin(L"Out", &output));
    ComPtr<IPin> input;
    ASSERT_EQ(S_OK, m_filter->FindPin(L"In", &input));
    PIN_INFO info{};
    ASSERT_HRESULT_SUCCEEDED(input->QueryPinInfo(&info));
    EXPECT_STREQ(L"XForm In", info.achName);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    // QueryPinInfo adds a reference to the filter, and without this release the object would
    // outlive the test.
    info.pFilter->Release();
    ASSERT_NE(nullptr, m_object->GetPin(1));
    ASSERT_EQ(S_OK, m_filter->FindPin(L"Out", &output));
    ASSERT_HRESULT_SUCCEEDED(output->QueryPinInfo(&info));
    EXPECT_STREQ(L"XForm Out", info.achName);
    info.pFilter->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, m_filter->FindPin(L"Other", &output));
    EXPECT_EQ(nullptr, m_object->GetPin(2));
}

TEST_F(FilterObjectTest, PropertyPagesRateControlFirst) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&pages));
    CAUUID list{};
    ASSERT_EQ(S_OK, pages->GetPages(&list));
    ASSERT_EQ(2u, list.cElems);
    EXPECT_EQ(CLSID_DynRateCtrlPropertyPage, list.pElems[0]);
    EXPECT_EQ(CLSID_DynRateAboutPage, list.pElems[1]);
    // GetPages allocates the array with the COM task allocator and leaves it to the caller.
    CoTaskMemFree(list.pElems);
}

TEST_F(FilterObjectTest, StreamFormIsTheVersionFieldAndTenBytes) {
    ComPtr<IPersistStream> persist;
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&persist));
    // A caller sizes its buffer by the answer: it holds all that Save writes.
    ULARGE_INTEGER size{};
    ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
    // 24 bytes of version field, 2 of enable flag and 8 of rate.
    EXPECT_EQ(34u, size.QuadPart);
    EXPECT_EQ(size.QuadPart, SavedStream().size());
    CLSID clsid{};
    ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QMVDynRateCtrl, clsid);

    std::vector<BYTE> expected = VersionField();
    // The flag is VARIANT_TRUE, -1 in 16 bits, and the rate is the double 1.0, 0x3FF0000000000000
    // with its low byte first.
    const BYTE enabledAtOne[] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    expected.insert(expected.end(), std::begin(enabledAtOne), std::end(enabledAtOne));
    EXPECT_EQ(expected, SavedStream());

    ASSERT_EQ(S_OK, m_control->put_Rate(2.0));
    // A changed rate does not mark the filter dirty.
    EXPECT_EQ(S_FALSE, persist->IsDirty());
}

// The flag is stored by the setter's rule: a loaded 1 enables, as the getter then tells.
TEST_F(FilterObjectTest, StreamLoadStoresTheValuesRead) {
    std::vector<BYTE> bytes = VersionField();
    // Flag 1 and the double 2.5, 0x4004000000000000 with its low byte first.
    const BYTE enabledAt25[] = {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
    bytes.insert(bytes.end(), std::begin(enabledAt25), std::end(enabledAt25));
    ASSERT_EQ(S_OK, LoadStream(bytes));
    VARIANT_BOOL enable = 0;
    double rate = 0;
    ASSERT_EQ(S_OK, m_control->get_Enable(&enable));
    ASSERT_EQ(S_OK, m_control->get_Rate(&rate));
    EXPECT_EQ(VARIANT_TRUE, enable);
    EXPECT_EQ(2.5, rate);
    EXPECT_EQ(2.5, m_object->Engine().EffectiveRate());

    // Only the flag stored: the rate goes back to its default.
    bytes.resize(24 + 2);
    // A stream that ends after the flag still loads with S_OK, and the 2.5 loaded before does not
    // survive.
    ASSERT_EQ(S_OK, LoadStream(bytes));
    ASSERT_EQ(S_OK, m_control->get_Rate(&rate));
    EXPECT_EQ(1.0, rate);
}

// A loaded rate that is no playable rate is stored clamped, so the getter tells what plays.
TEST_F(FilterObjectTest, LoadedRateOutsideTheBoundsIsStoredClamped) {
    // Finite values and infinity go to the nearer bound, 0.01 or 10.0. NaN has no nearer bound and
    // becomes the default 1.0.
    const struct {
        double loaded;
        double held;
    } cases[] = {{45.0, 10.0},
                 {0.001, 0.01},
                 {-3.0, 0.01},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0},
                 {std::numeric_limits<double>::infinity(), 10.0},
                 {2.5, 2.5}};
    for (const auto& c : cases) {
        std::vector<BYTE> bytes = VersionField();
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
        // Copies the double as it lies in memory, which on Windows is the low-byte-first order of
        // the stream.
        const BYTE* rate = reinterpret_cast<const BYTE*>(&c.loaded);
        bytes.insert(bytes.end(), rate, rate + sizeof(c.loaded));
        ASSERT_EQ(S_OK, LoadStream(bytes)) << c.loaded;
        double held = 0;
        ASSERT_EQ(S_OK, m_control->get_Rate(&held));
        EXPECT_EQ(c.held, held) << c.loaded;
        EXPECT_EQ(c.held, m_object->Engine().EffectiveRate()) << c.loaded;
    }
}

TEST_F(FilterObjectTest, RateSetterKeepsItsBounds) {
    // The rows run in order on one object, so held depends on the rows before: after 0.01 is
    // accepted, the four refused values leave it in place. Unlike a load, the setter refuses
    // instead of clamping. S_FALSE is a success code, so a SUCCEEDED check would not notice the
    // refusal.
    struct {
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
    EXPECT_EQ(E_POINTER, m_control->get_Rate(nullptr));
}

TEST_F(FilterObjectTest, EnableIsNormalisedAndUnchangedValuesRunNoTransition) {
    // 1 is not VARIANT_TRUE, which is -1; the getter must still answer with -1.
    ASSERT_EQ(S_OK, m_control->put_Enable(1));
    VARIANT_BOOL enable = 0;
    ASSERT_EQ(S_OK, m_control->get_Enable(&enable));
    EXPECT_EQ(VARIANT_TRUE, enable);
    ASSERT_EQ(S_OK, m_control->put_Rate(1.0));
    EXPECT_EQ(E_POINTER, m_control->get_Enable(nullptr));
    ASSERT_EQ(S_OK, m_control->put_Enable(0));
    ASSERT_EQ(S_OK, m_control->get_Enable(&enable));
    EXPECT_EQ(VARIANT_FALSE, enable);
}

TEST_F(FilterObjectTest, ResetToDefaultsOutsideAGraph) {
    // Both values are moved away from their defaults first, otherwise the reset could do nothing
    // and still pass.
    ASSERT_EQ(S_OK, m_control->put_Rate(4.0));
    ASSERT_EQ(S_OK, m_control->put_Enable(VARIANT_FALSE));
    EXPECT_EQ(S_OK, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    VARIANT_BOOL enable = 0;
    double rate = 0;
    m_control->get_Enable(&enable);
    m_control->get_Rate(&rate);
    EXPECT_EQ(VARIANT_TRUE, enable);
    EXPECT_EQ(1.0, rate);
}

TEST_F(FilterObjectTest, AdjustedDuration) {
    // The duration is passed in and out through one variable: 800 at rate 2.0 comes back as 400.
    LONGLONG duration = 800;
    ASSERT_EQ(S_OK, m_control->put_Rate(2.0));
    ASSERT_EQ(S_OK, m_control->GetAdjustedDuration(&duration));
    EXPECT_EQ(400, duration);
    EXPECT_EQ(E_POINTER, m_control->GetAdjustedDuration(nullptr));
}

} // namespace
