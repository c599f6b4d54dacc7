/*
 * Drives the rate control filter's property page with window messages and checks the filter, the
 * controls and the page's dirty state against each other. The fixture clears the stored settings,
 * creates a real filter and holds one page; a test may set a rate first, then calls Open, which
 * connects the page before showing it. Input helpers send what a mouse or keyboard would send, so
 * the page reacts through its own handlers. Close stands for the frame letting go of the page, and
 * its outcome depends on whether Apply ran before it.
 */
#include <windows.h>
#include <strmif.h>
#include <commctrl.h>
#include <uuids.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <wrl/client.h>

#include "common/Guids.h"
#include "common/MakerInfo.h"
#include "dynratemodule/DynRateModule.h"
#include "filter/DynRateCtrl.h"
#include "pages/DynRateCtrlProperties.h"
#include "pages/HelpLookup.h"
#include "pages/PageResources.h"
#include "support/PageTestSupport.h"

using Microsoft::WRL::ComPtr;

// Only declared here, so the definition has to come from something the test is linked with.
EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

const char* const FilterName = "QORL Video Dynamic Rate Control Filter";
const char* const SettingsKey = "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl";
const std::string OnlineHelp =
    QMV_ONLINE_HELP_BASE "v22/multimedia/filters/QORL-Video-Dynamic-Rate-Control-Filter.html";

// CreateInstance hands back an object whose reference count is still zero. The query takes the
// first reference and the ComPtr owns it, so the filter lives as long as the returned pointer and
// its copies. On failure the result is null, which SetUp asserts against.
ComPtr<IQMVDynRateCtrl> CreateFilter() {
    HRESULT hr = S_OK;
    CUnknown* filter = CDynRateCtrl::CreateInstance(nullptr, &hr);
    ComPtr<IQMVDynRateCtrl> rate;
    if (filter != nullptr && SUCCEEDED(hr)) {
        filter->NonDelegatingQueryInterface(IID_PPV_ARGS(&rate));
    }
    return rate;
}

// A real filter without stored settings, and the rate page for it in the test frame.
class RatePageTest : public testing::Test {
protected:
    void SetUp() override {
        // This must come before CreateFilter, because a new filter loads whatever settings are
        // stored. A rate left behind by an earlier run would otherwise replace the defaults the
        // tests start from.
        RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKey);
        m_filter = CreateFilter();
        ASSERT_NE(nullptr, m_filter);
        ASSERT_NE(nullptr, m_page.page);
    }

    // Apply writes to this key, so it is removed again to keep one test's values out of the next.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKey); }

    void Open() {
        ASSERT_EQ(S_OK, m_page.Connect(m_filter.Get()));
        ASSERT_EQ(S_OK, m_page.ActivateAndShow());
    }

    // What the frame does on Cancel or after OK: close the page and take the filter back.
    void Close() {
        ASSERT_EQ(S_OK, m_page.page->Deactivate());
        ASSERT_EQ(S_OK, m_page.page->SetObjects(0, nullptr));
    }

    double FilterRate() const {
        // Zero lies outside the page's range of 0.01 to 10, so a getter that sets nothing cannot
        // pass for an expected rate.
        double rate = 0;
        m_filter->get_Rate(&rate);
        return rate;
    }

    VARIANT_BOOL FilterEnable() const {
        VARIANT_BOOL enable = 0;
        m_filter->get_Enable(&enable);
        return enable;
    }

    HWND Control(int id) const { return m_page.Control(id); }
    std::string EditText() const { return m_page.ControlText(IDC_RATE_EDIT); }
    LRESULT Thumb() const { return SendMessageW(Control(IDC_RATE_TRACKBAR), TBM_GETPOS, 0, 0); }

    // BM_CLICK makes the button act as if clicked, so the dialog is notified. Setting the check
    // state directly would change the picture without telling the page.
    void ClickEnable() { SendMessageW(Control(IDC_ENABLE_CHECK), BM_CLICK, 0, 0); }

    // Focus into the edit box, select what it shows and type over it.
    void TypeIntoEdit(const char* text) {
        HWND edit = Control(IDC_RATE_EDIT);
        SetFocus(edit);
        // The range from 0 to -1 selects the whole text, so the first character replaces it
        // instead of being inserted.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (const char* c = text; *c != '\0'; ++c) {
            SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(*c), 1);
        }
    }

    // Taking the focus away from the edit box is what makes the page reformat or reject the typed
    // text.
    void MoveFocusToCheckBox() { SetFocus(Control(IDC_ENABLE_CHECK)); }

    // Grabs the thumb with the mouse and moves it until it sits on `position`;
    // the button stays down.
    bool GrabThumbAndMoveTo(LRESULT position) {
        HWND trackbar = Control(IDC_RATE_TRACKBAR);
        RECT thumb, channel;
        SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        SendMessageW(trackbar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        // The press must land on the thumb itself; a press beside it on the channel would page the
        // trackbar instead of starting a drag.
        const int y = (thumb.top + thumb.bottom) / 2;
        int x = (thumb.left + thumb.right) / 2;
        SendMessageW(trackbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        // Thumb() still gives the old position here, so the comparison yields the direction. If
        // the thumb is already on the target, the loop below does not run at all.
        const int step = position > Thumb() ? 1 : -1;
        // Moving one pixel at a time keeps the thumb from skipping the target. The margin of 20
        // pixels past both channel ends lets the thumb reach its end positions and also ends the
        // loop when the target is never met, in which case the result is false.
        while (Thumb() != position && x >= channel.left - 20 && x <= channel.right + 20) {
            x += step;
            SendMessageW(trackbar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        }
        // Kept so that ReleaseThumb lets go at the point of the last move.
        m_dragY = y;
        m_dragX = x;
        return Thumb() == position;
    }

    // Call it only after GrabThumbAndMoveTo, which sets the coordinates; until then they are 0, 0.
    void ReleaseThumb() {
        SendMessageW(Control(IDC_RATE_TRACKBAR), WM_LBUTTONUP, 0, MAKELPARAM(m_dragX, m_dragY));
    }

    void PressKeyOnTrackbar(WPARAM key) {
        HWND trackbar = Control(IDC_RATE_TRACKBAR);
        SetFocus(trackbar);
        SendMessageW(trackbar, WM_KEYDOWN, key, 1);
        // For a key-up message the two top bits say that the key was down and is now being
        // released; the low bit is a repeat count of one.
        SendMessageW(trackbar, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }

    // Declared before m_page, so it is destroyed after it and the filter outlives the page that
    // was connected to it.
    ComPtr<IQMVDynRateCtrl> m_filter;
    PageUnderTest m_page{CreateDynRatePage};
    int m_dragX = 0;
    int m_dragY = 0;
};

TEST_F(RatePageTest, ThumbAndTextShowTheFiltersRate) {
    struct Case {
        double rate;
        LRESULT thumb;
        const char* text;
    };
    const Case cases[] = {
        {1.0, 100, "1.00"},
        {2.0, 110, "2.00"},
        {10.0, 190, "10.00"},
        {0.01, 1, "0.01"},
        {0.5, 50, "0.50"},
        // 0.29 * 100 lies just below 29; the position is truncated.
        {0.29, 28, "0.29"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(S_OK, m_filter->put_Rate(c.rate));
        // A new page per case, connected after put_Rate, shows how the page fills its controls
        // from the filter. The fixture's own page is not used here.
        PageUnderTest page(CreateDynRatePage);
        ASSERT_EQ(S_OK, page.Connect(m_filter.Get()));
        ASSERT_EQ(S_OK, page.ActivateAndShow());
        EXPECT_EQ(c.thumb, SendMessageW(page.Control(IDC_RATE_TRACKBAR), TBM_GETPOS, 0, 0))
            << c.rate;
        EXPECT_EQ(c.text, page.ControlText(IDC_RATE_EDIT)) << c.rate;
    }
}

TEST_F(RatePageTest, TrackbarCoversTheTwoScalesWithTicksUnderTheMarks) {
    Open();
    HWND trackbar = Control(IDC_RATE_TRACKBAR);
    // The range starts at 1 and not 0, because position 1 stands for 0.01, the lowest rate.
    EXPECT_EQ(1, SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0));
    EXPECT_EQ(190, SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0));
    std::vector<LRESULT> ticks;
    // The count includes the two end ticks, so three set ticks give five. Indexes 0 to 2 answer
    // 50, 100 and 110, the positions of 0.5x, 1x and 2x, and the last two indexes answer -1.
    for (LRESULT i = 0; i < SendMessageW(trackbar, TBM_GETNUMTICS, 0, 0); ++i) {
        ticks.push_back(SendMessageW(trackbar, TBM_GETTIC, static_cast<WPARAM>(i), 0));
    }
    // The first and last ticks are the trackbar's own; TBM_GETTIC answers the others.
    EXPECT_EQ((std::vector<LRESULT>{50, 100, 110, -1, -1}), ticks);
}

// Columns of the scale text's drawing that hold ink, grouped into words.
std::vector<std::pair<int, int>> InkedWords(HWND scale) {
    RECT client;
    GetClientRect(scale, &client);
    HDC screen = GetDC(scale);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the window's DC, because a new memory DC holds a monochrome bitmap
    // and would pass that format on.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(scale, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // The top left pixel serves as the background colour, so no mark may reach into that corner.
    const COLORREF background = GetPixel(dc, 0, 0);
    std::vector<std::pair<int, int>> words;
    // Starting at the gap width lets the first inked column open a word even when it is column 0.
    int blank = 3;
    for (int x = 0; x < client.right; ++x) {
        bool ink = false;
        for (int y = 0; y < client.bottom && !ink; ++y) {
            ink = GetPixel(dc, x, y) != background;
        }
        if (!ink) {
            ++blank;
            continue;
        }
        // Letters of one word stand at most two blank columns apart.
        if (blank >= 3) {
            words.push_back({x, x});
        }
        // With ink in columns 4, 5, 8 and 12, column 8 follows two blanks and extends the word to
        // {4, 8}, while column 12 follows three and opens {12, 12}.
        words.back().second = x;
        blank = 0;
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(scale, screen);
    return words;
}

TEST_F(RatePageTest, ScaleMarksSitUnderTheirRates) {
    Open();
    HWND trackbar = Control(IDC_RATE_TRACKBAR);
    HWND scale = Control(IDC_RATE_SCALE);
    // Where the thumb stands at each named rate, in the scale's coordinates.
    const int positions[] = {1, 50, 100, 110, 190};
    std::vector<int> thumbCentres;
    for (const int position : positions) {
        // TBM_SETPOS moves the thumb without notifying the dialog, so the filter's rate does not
        // follow.
        SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
        RECT thumb;
        SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        POINT centre = {(thumb.left + thumb.right) / 2, 0};
        // Thumb rectangles are in the trackbar's client coordinates and the words in the scale's,
        // so the centre is converted before they are compared.
        MapWindowPoints(trackbar, scale, &centre, 1);
        thumbCentres.push_back(centre.x);
    }
    const auto words = InkedWords(scale);
    ASSERT_EQ(5u, words.size()); // ".01x", ".5x", "1x", "2x", "10x", none cut off
    for (size_t i = 0; i < words.size(); ++i) {
        const int centre = (words[i].first + words[i].second) / 2;
        // The check is relative and needs no pixel tolerance: the 2x mark has to be closer to the
        // thumb at 110 than to the thumb at any of the other four positions. On a tie the lower
        // index wins.
        size_t nearest = 0;
        for (size_t t = 1; t < thumbCentres.size(); ++t) {
            if (std::abs(thumbCentres[t] - centre) < std::abs(thumbCentres[nearest] - centre)) {
                nearest = t;
            }
        }
        EXPECT_EQ(i, nearest) << "mark " << i << " at " << centre;
    }
}

TEST_F(RatePageTest, DraggingTheThumbPutsItsRateAtOnce) {
    Open();
    ASSERT_TRUE(GrabThumbAndMoveTo(150));
    // Position 150 is 50 steps of a tenth above 1x, hence 6.0. The next target, 40, lies on the
    // lower scale and gives 40 / 100 = 0.4, so the drag also crosses the joint at 100. Both are
    // checked while the button is still down.
    EXPECT_EQ(6.0, FilterRate());
    EXPECT_EQ("6.00", EditText());
    ASSERT_TRUE(GrabThumbAndMoveTo(40));
    EXPECT_EQ(0.4, FilterRate());
    EXPECT_EQ("0.40", EditText());
    ReleaseThumb();
    EXPECT_EQ(0.4, FilterRate());
    EXPECT_EQ(S_OK, m_page.page->IsPageDirty());
    EXPECT_LT(0, m_page.site.DirtyReports());
}

TEST_F(RatePageTest, ArrowKeysStepAcrossOneX) {
    Open();
    PressKeyOnTrackbar(VK_RIGHT);
    // From 100 one step right is 101, a tenth more. Two steps left then lead back over 100 to 99,
    // where a step is worth only a hundredth, hence 0.99.
    EXPECT_EQ(1.1, FilterRate());
    EXPECT_EQ("1.10", EditText());
    PressKeyOnTrackbar(VK_LEFT);
    PressKeyOnTrackbar(VK_LEFT);
    EXPECT_EQ(0.99, FilterRate());
    EXPECT_EQ(99, Thumb());
}

TEST_F(RatePageTest, TypingARateAppliesItWhileTyping) {
    Open();
    TypeIntoEdit("3");
    EXPECT_EQ(3.0, FilterRate());
    EXPECT_EQ(120, Thumb());
    // The page moves the thumb but leaves the text alone while the box has the focus; the two
    // decimals appear only on leaving.
    EXPECT_EQ("3", EditText());
    MoveFocusToCheckBox();
    EXPECT_EQ("3.00", EditText());
    EXPECT_EQ(3.0, FilterRate());
}

TEST_F(RatePageTest, ATextOutOfRangeChangesNothingAndIsReplacedOnLeaving) {
    ASSERT_EQ(S_OK, m_filter->put_Rate(2.5));
    Open();
    // The intermediate texts "0", "0.", "0.0" and "0.00" are also below 0.01, so no keystroke
    // changes the rate on the way.
    TypeIntoEdit("0.005");
    EXPECT_EQ(2.5, FilterRate());
    EXPECT_EQ(115, Thumb());
    EXPECT_EQ("0.005", EditText());
    MoveFocusToCheckBox();
    EXPECT_EQ("2.50", EditText());
    EXPECT_EQ(2.5, FilterRate());
}

TEST_F(RatePageTest, LeavingAnInvalidTextRestoresTheRateOfWhenTheBoxGotTheFocus) {
    ASSERT_EQ(S_OK, m_filter->put_Rate(2.5));
    Open();
    // "3" is applied on the way to "30".
    TypeIntoEdit("30");
    EXPECT_EQ(3.0, FilterRate());
    MoveFocusToCheckBox();
    // The rate returns to 2.5, the value when the box got the focus, and not to 3.0, the last one
    // applied.
    EXPECT_EQ(2.5, FilterRate());
    EXPECT_EQ("2.50", EditText());
    EXPECT_EQ(115, Thumb());
}

TEST_F(RatePageTest, UncheckingEnableDisablesTheRateControls) {
    Open();
    ClickEnable();
    EXPECT_EQ(VARIANT_FALSE, FilterEnable());
    EXPECT_EQ(S_OK, m_page.page->IsPageDirty());
    EXPECT_LT(0, m_page.site.DirtyReports());
    for (const int id : {IDC_RATE_LABEL, IDC_RATE_EDIT, IDC_RATE_TRACKBAR, IDC_RATE_SCALE}) {
        EXPECT_FALSE(IsWindowEnabled(Control(id))) << id;
    }
    // The check box has to stay usable, or the rate controls could not be enabled again.
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_ENABLE_CHECK)));
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_HOVER_TEXT)));
    ClickEnable();
    EXPECT_EQ(VARIANT_TRUE, FilterEnable());
    EXPECT_TRUE(IsWindowEnabled(Control(IDC_RATE_TRACKBAR)));
}

TEST_F(RatePageTest, TheCheckBoxPutsTheRateAsTheBoxShowsIt) {
    ASSERT_EQ(S_OK, m_filter->put_Rate(0.123));
    Open();
    // Opening the page must not round the filter's rate, although the box shows 0.12. Only the
    // click sends the shown text back as the rate.
    EXPECT_EQ(0.123, FilterRate());
    ClickEnable();
    EXPECT_EQ(0.12, FilterRate());
}

TEST_F(RatePageTest, CancelPutsTheFiltersValuesBack) {
    ASSERT_EQ(S_OK, m_filter->put_Rate(2.5));
    Open();
    TypeIntoEdit("4");
    ClickEnable();
    // Makes sure the edit reached the filter, since otherwise finding 2.5 after Close would prove
    // nothing.
    ASSERT_EQ(4.0, FilterRate());
    Close();
    EXPECT_EQ(2.5, FilterRate());
    EXPECT_EQ(VARIANT_TRUE, FilterEnable());
    EXPECT_EQ(S_FALSE, m_page.page->IsPageDirty());
}

TEST_F(RatePageTest, ApplyCommitsToTheRegistryAndKeepsTheValues) {
    Open();
    TypeIntoEdit("4");
    ClickEnable();
    ASSERT_EQ(S_OK, m_page.page->Apply());
    EXPECT_EQ(S_FALSE, m_page.page->IsPageDirty());
    // A filter created now loads what Apply committed.
    ComPtr<IQMVDynRateCtrl> later = CreateFilter();
    double rate = 0;
    // Starts as the opposite of the expected value, so a getter that sets nothing is noticed.
    VARIANT_BOOL enable = VARIANT_TRUE;
    later->get_Rate(&rate);
    later->get_Enable(&enable);
    EXPECT_EQ(4.0, rate);
    EXPECT_EQ(VARIANT_FALSE, enable);
    // The page's controls still show the applied values.
    EXPECT_EQ("4.00", EditText());
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(m_page.Dialog(), IDC_ENABLE_CHECK));
    // Without Apply, Close would bring back the values from before the edits; after it the applied
    // ones stay.
    Close();
    EXPECT_EQ(4.0, FilterRate());
    EXPECT_EQ(VARIANT_FALSE, FilterEnable());
}

TEST_F(RatePageTest, ApplyKeepsTheFramesHelpHook) {
    Open();
    TypeIntoEdit("4");
    ASSERT_EQ(S_OK, m_page.page->Apply());
    RecordingShellSeam seam(true);
    // F1 goes to the frame window here and not to a control of the page, and it must still open
    // the filter's help once.
    PressF1(TestFrameWindow());
    EXPECT_EQ(std::vector<std::string>{OnlineHelp}, seam.documents);
}

TEST_F(RatePageTest, HoverTextExplainsTheControlUnderThePointer) {
    Open();
    HWND groupBox =
        FindWindowExW(m_page.Dialog(), nullptr, L"Button", L" Dynamic Rate Control Settings");
    ASSERT_NE(nullptr, groupBox);
    struct Case {
        HWND control;
        const char* text;
    };
    // Both controls without a text follow one that has a text, so an empty result shows that the
    // earlier text was cleared.
    const Case cases[] = {
        {Control(IDC_RATE_TRACKBAR), "Select the playback rate (from .01x to 10x)"},
        {groupBox, ""},
        {Control(IDC_ENABLE_CHECK), "Check to enable dynamic rate adjustments."},
        {Control(IDC_RATE_EDIT), "Enter the playback rate (from .01x to 10x)"},
        {Control(IDC_RATE_LABEL), ""},
    };
    for (const Case& c : cases) {
        HoverOver(c.control);
        EXPECT_EQ(c.text, m_page.ControlText(IDC_HOVER_TEXT));
    }
}

TEST_F(RatePageTest, HoverTextIsBlue) {
    Open();
    // A bare memory DC is enough, as the handler's colour and background mode can be read back
    // from it.
    HDC dc = CreateCompatibleDC(nullptr);
    const LRESULT brush =
        SendMessageW(m_page.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(Control(IDC_HOVER_TEXT)));
    // A COLORREF keeps blue in its third byte, so this is blue 0xE6 with no red or green.
    EXPECT_EQ(0x00E60000u, GetTextColor(dc));
    EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)), brush);
    // The scale text keeps the dialog's colours.
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(m_page.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(Control(IDC_RATE_SCALE)));
    EXPECT_NE(0x00E60000u, GetTextColor(dc));
    DeleteDC(dc);
}

TEST_F(RatePageTest, F1OpensTheFiltersOnlineHelp) {
    Open();
    RecordingShellSeam seam(true);
    const auto boxes = CloseMessageBoxesDuring([&] { PressF1(Control(IDC_RATE_EDIT)); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(std::vector<std::string>{OnlineHelp}, seam.documents);
}

TEST_F(RatePageTest, WithoutHelpF1ShowsOnlyThatItFoundNoneAndTheHelpButtonNothing) {
    // The result is ignored, because the key may already be absent.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, HelpPathKeyName);
    Open();
    RecordingShellSeam seam(false);
    const auto boxes = CloseMessageBoxesDuring([&] { PressF1(Control(IDC_RATE_EDIT)); });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Can't find help file.", boxes[0].text);
    EXPECT_EQ(FilterName, boxes[0].caption);
    EXPECT_FALSE(boxes[0].owned);
    const auto helpButtonBoxes =
        CloseMessageBoxesDuring([&] { EXPECT_EQ(S_OK, m_page.page->Help(nullptr)); });
    EXPECT_TRUE(helpButtonBoxes.empty());
}

TEST_F(RatePageTest, PageInfoNamesTheHelpFile) {
    Open();
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, m_page.page->GetPageInfo(&info));
    EXPECT_STREQ(L"Dynamic Rate Controller Settings", info.pszTitle);
    EXPECT_STREQ(L"QORLVideoDynamicRateControlFilter.htm", info.pszHelpFile);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(0u, info.dwHelpContext);
    // The page allocates the returned strings and the caller has to free them; the doc string is
    // null and needs nothing.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}

// Needs no fixture, since the connected object is a stock DirectShow filter that lacks the rate
// interface.
TEST(RatePage, AnObjectWithoutTheRateInterfacesIsRefused) {
    ComPtr<IUnknown> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&renderer)));
    PageUnderTest page(CreateDynRatePage);
    EXPECT_EQ(E_NOINTERFACE, page.Connect(renderer.Get()));
}

} // namespace
