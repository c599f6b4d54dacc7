// The common interface on a filter in the platform's filter graph: the graph's state, the
// reset refused while it runs, and the pin answers of a connected filter.
#include "support/RateFilterGraph.h"

#include <amvideo.h>
#include <dvdmedia.h>

#include <cstddef>
#include <cstring>

#include "media/FourCC.h"
#include "media/QgryFormat.h"

#include "platform/Bstr.h"

using Microsoft::WRL::ComPtr;

namespace {

class GraphStateTest : public RateFilterGraph {
protected:
    // The base fixture goes first, because m_filter is queried right after it.
    void SetUp() override {
        RateFilterGraph::SetUp();
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_common));
    }
    void TearDown() override {
        RateFilterGraph::TearDown();
        DeleteSavedSettings();
    }

    // Starts from -1, which is none of the states 0, 1 and 2 expected below, so a getter that
    // answers S_OK without writing its result fails the caller's comparison.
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

// Goes through stopped (0), paused (1), running (2) and stopped again. The reset succeeds in the
// stopped and paused states and answers VFW_E_WRONG_STATE in the running one.
TEST_F(GraphStateTest, FilterStateFollowsTheGraph) {
    AddAndConnect();
    EXPECT_EQ(0, FilterState());

    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
    EXPECT_EQ(1, FilterState());
    // Moves the rate off its default of 1.0; otherwise the comparison after the reset would hold
    // even if the reset did nothing.
    SetRate(2.0);
    EXPECT_EQ(S_OK, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    EXPECT_EQ(1.0, Rate());

    RunWithoutClock();
    EXPECT_EQ(2, FilterState());
    // Rate changes go on while the graph runs; the reset does not.
    SetRate(3.0);
    // Flag and rate now both differ from their defaults (enabled, 1.0), so a refused reset that
    // still changed one of them would show.
    SetEnable(false);
    EXPECT_EQ(VFW_E_WRONG_STATE, m_control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    EXPECT_EQ(3.0, Rate());
    // 99 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten result cannot pass.
    VARIANT_BOOL enable = 99;
    ASSERT_EQ(S_OK, m_control->get_Enable(&enable));
    EXPECT_EQ(VARIANT_FALSE, enable);

    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    EXPECT_EQ(0, FilterState());
    // The rate is still 3.0 from the running phase, so this reset has something to undo.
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
        // A start value other than the two VARIANT_BOOL values shows that the getter wrote its
        // answer. The call takes the raw pointer because ComPtr has no ->* operator of its own.
        VARIANT_BOOL connected = 7;
        EXPECT_EQ(S_OK, (m_common.Get()->*property)(0, &connected));
        EXPECT_EQ(VARIANT_TRUE, connected);
    }
    // The output rows expect the same numbers as the input rows: 8 x 4 pixels of 16 bits on either
    // side of the filter.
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
    // The constructor runs before SetUp, so the type is already changed when AddAndConnect uses
    // it. The type is built for two rows and then only the sign of the height is turned.
    TopDownGraphTest() {
        m_type = MakeRgb24Type(8, 2, kTestFrameTime);
        reinterpret_cast<VIDEOINFOHEADER*>(m_type.Format())->bmiHeader.biHeight = -2;
    }
};

// A getter that took the absolute value would answer 2 here. The 24 bits, against 16 in the tests
// above, show that the connection used this fixture's type.
TEST_F(TopDownGraphTest, HeightKeepsItsSign) {
    AddAndConnect();
    LONG height = 0;
    EXPECT_EQ(S_OK, m_common->get_InHeight(0, &height));
    EXPECT_EQ(-2, height);
    LONG bits = 0;
    EXPECT_EQ(S_OK, m_common->get_OutBits(0, &bits));
    EXPECT_EQ(24, bits);
}

// Each accepted format type keeps the bitmap header in its own place.
struct FormatCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    GUID formatType;
    ULONG blockSize;
    // Bytes from the start of the format block to its BITMAPINFOHEADER.
    ULONG headerOffset;
    // Goes both into biCompression and, through FourCCSubtype, into the media subtype, so the two
    // agree.
    DWORD compression;
};

// The bitmap header starts at byte 48 of a VIDEOINFOHEADER and at byte 72 of a VIDEOINFOHEADER2,
// which has 24 more bytes of fields before it. MPEG2VIDEOINFO wraps a VIDEOINFOHEADER2 as its
// member hdr, hence the sum of two offsets, 0 + 72.
const FormatCase kFormats[] = {
    {"VideoInfo", FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), offsetof(VIDEOINFOHEADER, bmiHeader),
     MakeFourCC('Y', 'U', 'Y', '2')},
    {"VideoInfo2", FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2),
     offsetof(VIDEOINFOHEADER2, bmiHeader), MakeFourCC('Y', 'U', 'Y', '2')},
    {"MPEG2Video", FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO),
     offsetof(MPEG2VIDEOINFO, hdr) + offsetof(VIDEOINFOHEADER2, bmiHeader),
     MakeFourCC('Y', 'U', 'Y', '2')},
    {"QGRYVideoInfo", FORMAT_QGRYVideoInfo, kQgryVideoInfoMinimumSize,
     offsetof(VIDEOINFOHEADER, bmiHeader), FOURCC_QGRY},
};

// 8 x 4 pixels of 16 bits in a block of the format type; the blocks with a picture aspect
// ratio say 16:9.
CMediaType MakeFormatType(const FormatCase& format) {
    CMediaType type(&MEDIATYPE_Video);
    const GUID subtype = FourCCSubtype(format.compression);
    type.SetSubtype(&subtype);
    type.SetFormatType(&format.formatType);
    BYTE* block = type.AllocFormatBuffer(format.blockSize);
    // Without memory the type goes back with no format block, rather than the code below writing
    // through a null pointer.
    if (block == nullptr) {
        return type;
    }
    // Clears the fields not set below, such as the rectangles and the reserved values.
    std::memset(block, 0, format.blockSize);
    const REFERENCE_TIME frameTime = kTestFrameTime;
    // AvgTimePerFrame sits at byte 40 in both header structures, so one copy serves every row of
    // kFormats.
    std::memcpy(block + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &frameTime, sizeof(frameTime));
    if (format.headerOffset == offsetof(VIDEOINFOHEADER2, bmiHeader) ||
        format.formatType == FORMAT_MPEG2Video) {
        // The two aspect fields start at byte 56. In the blocks whose bitmap header starts at 48
        // those bytes are part of that header, so they get no aspect.
        const DWORD aspect[2] = {16, 9};
        std::memcpy(block + offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX), aspect, sizeof(aspect));
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = 8;
    header.biHeight = 4;
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = format.compression;
    // 8 x 4 pixels of 2 bytes make 64; the sample size below is the same number.
    header.biSizeImage = 64;
    std::memcpy(block + format.headerOffset, &header, sizeof(header));
    type.SetSampleSize(64);
    return type;
}

class FormatSizeTest : public GraphStateTest, public testing::WithParamInterface<FormatCase> {
protected:
    // The test parameter is already set when the fixture is constructed, so GetParam works here
    // and the type is ready before the connection.
    FormatSizeTest() { m_type = MakeFormatType(GetParam()); }
};

// A reader with the wrong offset is caught by the numbers: looking for the VideoInfo2 header at
// byte 48 instead of 72 would find the aspect's 16 where the height of 4 is expected, and 0 for
// the width of 8.
TEST_P(FormatSizeTest, SizesComeFromTheBitmapHeaderOfTheFormat) {
    AddAndConnect();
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

INSTANTIATE_TEST_SUITE_P(AcceptedFormats, FormatSizeTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
