// The audio module's rate page and About page, made by the module's own class objects (so the
// texts come from its resources), connected to its filter and shown as the property frame
// shows them.
#include <windows.h>
#include <strmif.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "audiotempomodule/AudioTempoModule.h"
#include "common/Guids.h"
#include "common/MakerInfo.h"
#include "pages/PageResources.h"
#include "platform/ResultMacros.h"
#include "support/ModuleFiles.h"
#include "support/PageTestSupport.h"

using Microsoft::WRL::ComPtr;

namespace {

// The same key as kAudioSettingsKey, in narrow characters for RegDeleteTreeA; the two must stay
// equal.
const char kSettingsKey[] = "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\AudioTempo";

// Answers an empty title when the page gives no information or no title. The page allocates the
// strings and the caller frees them, so the title is copied first; CoTaskMemFree accepts null for
// those left out.
std::wstring PageTitle(IPropertyPage* page) {
    PROPPAGEINFO info = {};
    if (FAILED(page->GetPageInfo(&info))) {
        return std::wstring();
    }
    std::wstring title = info.pszTitle != nullptr ? info.pszTitle : L"";
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    return title;
}

class AudioPagesTest : public testing::Test {
protected:
    void SetUp() override {
        // Settings saved by an earlier run must go before the filter is created, or it could start
        // from them instead of its defaults.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        ASSERT_TRUE(m_module.Ok());
        ASSERT_EQ(S_OK, Create(CLSID_QMAAudioTempo, IID_PPV_ARGS(&m_filter)));
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey); }

    // Goes through the module's own class object instead of CoCreateInstance, so the tests need no
    // registration.
    HRESULT Create(REFCLSID clsid, REFIID riid, void** object) {
        ComPtr<IClassFactory> factory;
        RETURN_IF_FAILED(m_module.GetClassObject(clsid, IID_PPV_ARGS(&factory)));
        return factory->CreateInstance(nullptr, riid, object);
    }

    // A failure is recorded without ending the test and null comes back, so callers assert on the
    // page before they use it.
    ComPtr<IPropertyPage> Page(REFCLSID clsid) {
        ComPtr<IPropertyPage> page;
        EXPECT_EQ(S_OK, Create(clsid, IID_PPV_ARGS(&page)));
        return page;
    }

    // Declared before m_filter: members are destroyed in reverse order, so the filter is released
    // while the module object still exists.
    LoadedModule m_module{BuiltAudioModulePath()};
    ComPtr<IQMVDynRateCtrl> m_filter;
};

TEST_F(AudioPagesTest, RatePageShowsTheFiltersSettingsUnderItsOwnTitle) {
    // Set before the page connects, so the page has to read the rate from the filter; 2.5 must
    // then appear with two decimals, as "2.50".
    ASSERT_EQ(S_OK, m_filter->put_Rate(2.5));
    PageUnderTest rate(Page(CLSID_AudioTempoPropertyPage));
    ASSERT_NE(nullptr, rate.page);
    ASSERT_EQ(S_OK, rate.Connect(m_filter.Get()));
    EXPECT_EQ(L"Audio Tempo Settings", PageTitle(rate.page.Get()));
    ASSERT_EQ(S_OK, rate.ActivateAndShow());

    EXPECT_EQ("2.50", rate.ControlText(IDC_RATE_EDIT));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(rate.Dialog(), IDC_ENABLE_CHECK));
    const struct {
        int control;
        const char* text;
    } hovers[] = {
        {IDC_ENABLE_CHECK, "Check to enable dynamic rate adjustments."},
        {IDC_RATE_TRACKBAR, "Select the playback rate (from .01x to 10x)"},
        {IDC_RATE_EDIT, "Enter the playback rate (from .01x to 10x)"},
    };
    // All the hints appear in the same text control, so each hover has to replace the text left by
    // the one before.
    for (const auto& hover : hovers) {
        HoverOver(rate.Control(hover.control));
        EXPECT_EQ(hover.text, rate.ControlText(IDC_HOVER_TEXT));
    }

    // A click goes to the filter at once.
    SendMessageW(rate.Control(IDC_ENABLE_CHECK), BM_CLICK, 0, 0);
    // Starts at the opposite of the expected answer, so a getter that writes nothing fails the
    // test. The box was checked above, so one click turns the filter off.
    VARIANT_BOOL enable = VARIANT_TRUE;
    ASSERT_EQ(S_OK, m_filter->get_Enable(&enable));
    EXPECT_EQ(VARIANT_FALSE, enable);
    EXPECT_LT(0, rate.site.DirtyReports());
}

TEST_F(AudioPagesTest, AboutPageNamesTheAudioFilter) {
    PageUnderTest about(Page(CLSID_AudioTempoAboutPage));
    ASSERT_NE(nullptr, about.page);
    ASSERT_EQ(S_OK, about.Connect(m_filter.Get()));
    EXPECT_EQ(L"About", PageTitle(about.page.Get()));
    ASSERT_EQ(S_OK, about.ActivateAndShow());
    EXPECT_EQ("QORL Audio Tempo Filter", about.ControlText(IDC_ABOUT_NAME));
    EXPECT_EQ(QMV_MAKER_NOTICE, about.ControlText(IDC_ABOUT_NOTICE));
}

// The About page's link carries this module's product tag. Built from the class table into
// the test, so the shell call can be recorded.
TEST(AudioAboutLinkTest, ClickOnTheLinkOpensTheMakersSiteForThisProduct) {
    HRESULT hr = S_OK;
    const CFactoryTemplate* filterTemplate = kAudioTempoModule.FilterTemplate();
    ASSERT_NE(nullptr, filterTemplate);
    // The class table's create function is called directly, without a class factory, so hr only
    // receives an error from the constructor.
    CUnknown* created = filterTemplate->CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, created);
    ComPtr<IBaseFilter> filter;
    // A new CUnknown object starts with a reference count of zero. This query takes the first
    // reference, and from then on the ComPtr owns the object.
    ASSERT_EQ(S_OK, created->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter)));
    PageUnderTest about(CreateAudioTempoAboutPage);
    ASSERT_EQ(S_OK, about.Connect(filter.Get()));
    ASSERT_EQ(S_OK, about.ActivateAndShow());

    // Must be in place before the click, which is sent as a button press followed by a release
    // over the link.
    RecordingShellSeam seam(true);
    HoverOver(about.Control(IDC_ABOUT_LINK), WM_LBUTTONDOWN);
    HoverOver(about.Control(IDC_ABOUT_LINK), WM_LBUTTONUP);
    const std::string campaign = "QORL-Audio-Tempo-Filter";
    // Comparing the whole list also checks that the click opens exactly one address. The campaign
    // text appears in it twice, as utm_campaign and as SrcOrigin.
    EXPECT_EQ(std::vector<std::string>{std::string(QMV_MAKER_WEB_ADDRESS "?utm_source=") +
                                       "QMAAudioTempo&utm_medium=about_dialog&utm_campaign=" +
                                       campaign + "&SrcOrigin=" + campaign},
              seam.documents);
}

} // namespace
