#include <windows.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "dynratemodule/DynRateModule.h"
#include "pages/AboutProperties.h"
#include "support/PageTestSupport.h"

using Microsoft::WRL::ComPtr;

namespace {

// The call order the property frame must keep; the About page stands for any page.
TEST(BasePropertyPage, RefusesCallsOutOfOrder) {
    PageUnderTest about(CreateDynRateAboutPage);
    IPropertyPage* page = about.page.Get();
    const RECT rect = {0, 0, 100, 100};

    EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(&about.site));
    EXPECT_EQ(E_UNEXPECTED, page->Apply());
    EXPECT_EQ(E_UNEXPECTED, page->Show(SW_SHOW));
    EXPECT_EQ(E_UNEXPECTED, page->Move(&rect));
    EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
    EXPECT_EQ(E_POINTER, page->Activate(TestFrameWindow(), nullptr, FALSE));
    EXPECT_EQ(E_POINTER, page->GetPageInfo(nullptr));
    EXPECT_EQ(E_POINTER, page->SetObjects(1, nullptr));
    EXPECT_EQ(E_NOTIMPL, page->TranslateAccelerator(nullptr));

    ASSERT_EQ(S_OK, about.ActivateAndShow());
    EXPECT_EQ(E_UNEXPECTED, page->Activate(TestFrameWindow(), &rect, FALSE));
    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(nullptr, about.Dialog());
}

TEST(BasePropertyPage, MovesAndShowsItsDialog) {
    PageUnderTest about(CreateDynRateAboutPage);
    ASSERT_EQ(S_OK, about.ActivateAndShow());
    EXPECT_TRUE(IsWindowVisible(about.Dialog()));
    const RECT rect = {30, 40, 330, 240};
    ASSERT_EQ(S_OK, about.page->Move(&rect));
    RECT placed;
    GetWindowRect(about.Dialog(), &placed);
    MapWindowPoints(nullptr, TestFrameWindow(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(30, placed.left);
    EXPECT_EQ(40, placed.top);
    EXPECT_EQ(300, placed.right - placed.left);
    ASSERT_EQ(S_OK, about.page->Show(SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(about.Dialog()));
}

TEST(BasePropertyPage, ReleasingAnActivePageClosesItsDialog) {
    ComPtr<IPropertyPage> page;
    HRESULT hr = S_OK;
    CreateDynRateAboutPage(nullptr, &hr)->NonDelegatingQueryInterface(IID_PPV_ARGS(&page));
    const RECT rect = {0, 0, 200, 200};
    ASSERT_EQ(S_OK, page->Activate(TestFrameWindow(), &rect, FALSE));
    HWND dialog = FindWindowExW(TestFrameWindow(), nullptr, L"#32770", nullptr);
    ASSERT_NE(nullptr, dialog);
    page.Reset();
    EXPECT_FALSE(IsWindow(dialog));
}

} // namespace
