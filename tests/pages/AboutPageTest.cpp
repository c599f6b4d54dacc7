#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "common/MakerInfo.h"
#include "dynratemodule/DynRateModule.h"
#include "filter/DynRateCtrl.h"
#include "pages/AboutLink.h"
#include "pages/AboutProperties.h"
#include "pages/HelpLookup.h"
#include "pages/PageResources.h"
#include "support/PageTestSupport.h"

using Microsoft::WRL::ComPtr;

EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

const char* const FilterName = "QORL Video Dynamic Rate Control Filter";
const std::string OnlineFolder = std::string(QMV_ONLINE_HELP_BASE) + "v22/multimedia/filters/";

ComPtr<IBaseFilter> CreateFilter() {
    HRESULT hr = S_OK;
    // Created directly through the class, so the module needn't be registered.
    CUnknown* filter = CDynRateCtrl::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> baseFilter;
    if (filter != nullptr && SUCCEEDED(hr)) {
        // Base class objects start with a reference count of zero. This query takes the first
        // reference, and the ComPtr then owns the filter.
        filter->NonDelegatingQueryInterface(IID_PPV_ARGS(&baseFilter));
    }
    return baseFilter;
}

ComPtr<IBaseFilter> CreateNullRenderer() {
    ComPtr<IBaseFilter> renderer;
    // The pointer stays null when creation fails, which the calling test checks.
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
    return renderer;
}

std::string RegisteredClassName(REFCLSID clsid) {
    // A GUID in braces takes 38 characters and the terminator one more. With the six of the
    // "CLSID\" prefix the key needs 45, which fits the 64 below.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    char key[64];
    wsprintfA(key, "CLSID\\%ls", text);
    char name[MAX_PATH] = {};
    LONG size = sizeof name;
    // Reads the key's default value. The buffer starts zeroed, so a missing key gives an empty
    // name.
    RegQueryValueA(HKEY_CLASSES_ROOT, key, name, &size);
    return name;
}

// An About page connected to the filter, open in the test frame.
class AboutPageTest : public testing::Test {
protected:
    void SetUp() override {
        m_filter = CreateFilter();
        ASSERT_NE(nullptr, m_filter);
        ASSERT_NE(nullptr, m_about.page);
        ASSERT_EQ(S_OK, m_about.Connect(m_filter.Get()));
        ASSERT_EQ(S_OK, m_about.ActivateAndShow());
    }

    HWND Link() const { return m_about.Control(IDC_ABOUT_LINK); }
    HWND Name() const { return m_about.Control(IDC_ABOUT_NAME); }

    ComPtr<IBaseFilter> m_filter;
    PageUnderTest m_about{CreateDynRateAboutPage};
};

TEST_F(AboutPageTest, ShowsTheFiltersNameAndTheMakersNotice) {
    EXPECT_EQ(FilterName, m_about.ControlText(IDC_ABOUT_NAME));
    EXPECT_EQ(QMV_MAKER_NOTICE, m_about.ControlText(IDC_ABOUT_NOTICE));
    EXPECT_EQ(QMV_MAKER_WEB_TEXT, m_about.ControlText(IDC_ABOUT_LINK));
    // The second notice line is the module's version.
    EXPECT_NE(nullptr,
              FindWindowExA(m_about.Dialog(), nullptr, "Static", "Version " QMV_VERSION_TEXT));
}

TEST(AboutPage, ShowsTheRegisteredNameOfAFilterWithoutAnOwnName) {
    ComPtr<IBaseFilter> renderer = CreateNullRenderer();
    ASSERT_NE(nullptr, renderer);
    PageUnderTest about(CreateDynRateAboutPage);
    ASSERT_EQ(S_OK, about.Connect(renderer.Get()));
    ASSERT_EQ(S_OK, about.ActivateAndShow());
    const std::string registered = RegisteredClassName(CLSID_NullRenderer);
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered, about.ControlText(IDC_ABOUT_NAME));
}

TEST_F(AboutPageTest, PageInfoHasTheAboutTitleAndTheFiltersHelpFile) {
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, m_about.page->GetPageInfo(&info));
    EXPECT_STREQ(L"About", info.pszTitle);
    EXPECT_STREQ(L"QORLVideoDynamicRateControlFilter.htm", info.pszHelpFile);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(0u, info.dwHelpContext);
    // The size is expected in pixels and for the whole dialog window, the units that a property
    // frame lays pages out in.
    RECT dialog;
    GetWindowRect(m_about.Dialog(), &dialog);
    EXPECT_EQ(dialog.right - dialog.left, info.size.cx);
    EXPECT_EQ(dialog.bottom - dialog.top, info.size.cy);
    // The caller owns the strings that GetPageInfo fills in.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}

TEST(AboutPage, PageInfoOfAnObjectThatIsNoFilterNamesTheComponentsHelpFile) {
    ComPtr<IStream> notAFilter;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &notAFilter));
    PageUnderTest about(CreateDynRateAboutPage);
    ASSERT_EQ(S_OK, about.Connect(notAFilter.Get()));
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, about.page->GetPageInfo(&info));
    EXPECT_STREQ(L"QORLMultimediaComponent.htm", info.pszHelpFile);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}

TEST_F(AboutPageTest, ClickOnTheLinkOpensTheMakersSite) {
    RecordingShellSeam seam(true);
    HoverOver(Link(), WM_LBUTTONDOWN);
    HoverOver(Link(), WM_LBUTTONUP);
    const std::string campaign = "QORL-Video-Dynamic-Rate-Control-Filter";
    EXPECT_EQ(std::vector<std::string>{std::string(QMV_MAKER_WEB_ADDRESS "?utm_source=") +
                                       kDynRateProductTag +
                                       "&utm_medium=about_dialog&utm_campaign=" + campaign +
                                       "&SrcOrigin=" + campaign},
              seam.documents);
}

TEST_F(AboutPageTest, ReleasingTheButtonElsewhereOpensNothing) {
    RecordingShellSeam seam(true);
    // The press begins on the link but is released over the name, which has to end it. The later
    // release over the link then has no press of its own and opens nothing.
    HoverOver(Link(), WM_LBUTTONDOWN);
    HoverOver(Name(), WM_MOUSEMOVE);
    HoverOver(Name(), WM_LBUTTONUP);
    HoverOver(Link(), WM_MOUSEMOVE);
    HoverOver(Link(), WM_LBUTTONUP);
    EXPECT_TRUE(seam.documents.empty());
    // A press and release over the link still opens it.
    HoverOver(Link(), WM_LBUTTONDOWN);
    HoverOver(Link(), WM_LBUTTONUP);
    EXPECT_EQ(1u, seam.documents.size());
}

TEST_F(AboutPageTest, PointerOverTheLinkShowsTheHand) {
    HoverOver(Name());
    // Taken while the pointer is over another control, so the test compares with the actual cursor
    // and assumes no particular shape.
    HCURSOR before = GetCursor();
    HoverOver(Link());
    EXPECT_EQ(LoadCursor(nullptr, IDC_HAND), GetCursor());
    HoverOver(Name());
    EXPECT_EQ(before, GetCursor());
}

TEST_F(AboutPageTest, LinkIsDrawnInBlue) {
    // Sends the message that a static control sends its parent before drawing, with a memory
    // device context in place of the real one. The dialog's choices can then be read back from
    // that context.
    HDC dc = CreateCompatibleDC(nullptr);
    const LRESULT brush =
        SendMessageW(m_about.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(Link()));
    EXPECT_EQ(RGB(0, 0, 230), GetTextColor(dc));
    EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
    // A system color brush belongs to the system, so nobody has to delete it.
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)), brush);
    DeleteDC(dc);
}

TEST_F(AboutPageTest, F1OpensTheFiltersHelp) {
    RecordingShellSeam seam(true);
    const auto boxes = CloseMessageBoxesDuring([&] { PressF1(Link()); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(
        std::vector<std::string>{OnlineFolder + "QORL-Video-Dynamic-Rate-Control-Filter.html"},
        seam.documents);
}

TEST_F(AboutPageTest, F1WithoutAnyHelpShowsOnlyThatItFoundNone) {
    // Removes the help path key first, so that a path left on the machine can't lead to a help
    // file.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, HelpPathKeyName);
    RecordingShellSeam seam(false);
    const auto boxes = CloseMessageBoxesDuring([&] { PressF1(Link()); });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Can't find help file.", boxes[0].text);
    EXPECT_EQ(FilterName, boxes[0].caption);
    // The box has no owner window, unlike one that is tied to the page.
    EXPECT_FALSE(boxes[0].owned);
    EXPECT_EQ(std::vector<std::string>{"OK"}, boxes[0].buttons);
}

TEST(AboutPage, AnObjectThatIsNoFilterGetsTheComponentName) {
    RecordingShellSeam seam(true);
    PageUnderTest about(CreateDynRateAboutPage);
    ComPtr<IUnknown> notAFilter;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE,
                                          reinterpret_cast<IStream**>(notAFilter.GetAddressOf())));
    ASSERT_EQ(S_OK, about.Connect(notAFilter.Get()));
    ASSERT_EQ(S_OK, about.ActivateAndShow());
    EXPECT_EQ(QMV_COMPONENT_NAME, about.ControlText(IDC_ABOUT_NAME));
    about.page->Help(nullptr);
    EXPECT_EQ(std::vector<std::string>{OnlineFolder + "QORL-Multimedia-Component.html"},
              seam.documents);
}

TEST(AboutLink, CampaignIsTheHelpNameWithoutRemarkOrSeparators) {
    struct Case {
        const char* helpName;
        const char* campaign;
    };
    const Case cases[] = {
        {"QORL Video Dynamic Rate Control Filter", "QORL-Video-Dynamic-Rate-Control-Filter"},
        {"QORL Video Filter  (beta) x", "QORL-Video-Filter"},
        {"a/b.c [d]", "a-b-c-(d)"},
    };
    for (const Case& c : cases) {
        const std::string campaign = c.campaign;
        EXPECT_EQ(std::string(QMV_MAKER_WEB_ADDRESS "?utm_source=") + kDynRateProductTag +
                      "&utm_medium=about_dialog&utm_campaign=" + campaign +
                      "&SrcOrigin=" + campaign,
                  AboutLinkAddress(c.helpName, kDynRateProductTag));
    }
}

TEST(AboutLink, StaysWithin259Characters) {
    const std::string address = AboutLinkAddress(std::string(300, 'n'), kDynRateProductTag);
    EXPECT_EQ(259u, address.size());
    // The campaign holds at most 99 characters of the name.
    EXPECT_NE(std::string::npos, address.find("campaign=" + std::string(99, 'n') + "&"));
}

} // namespace
