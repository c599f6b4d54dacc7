#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <memory>
#include <wrl/client.h>

#include "common/MakerInfo.h"
#include "dynratemodule/DynRateModule.h"
#include "pages/AboutProperties.h"
#include "pages/HelpLookup.h"
#include "support/PageTestSupport.h"

using Microsoft::WRL::ComPtr;

EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

const std::string OnlineFolder = std::string(QMV_ONLINE_HELP_BASE) + "v22/multimedia/filters/";

// A stream has IUnknown but is no filter; with it connected, the About page's help goes by the
// component's name.
ComPtr<IUnknown> NotAFilter() {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    return stream;
}

ComPtr<IUnknown> NullRenderer() {
    ComPtr<IUnknown> renderer;
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
    return renderer;
}

TEST(FrameHelpHook, F1OnTheFrameOpensThePagesHelpUntilThePageCloses) {
    const LONG_PTR frameProc = GetWindowLongPtrW(TestFrameWindow(), GWLP_WNDPROC);
    auto about = std::make_unique<PageUnderTest>(CreateDynRateAboutPage);
    ASSERT_EQ(S_OK, about->Connect(NotAFilter().Get()));
    ASSERT_EQ(S_OK, about->ActivateAndShow());
    {
        RecordingShellSeam seam(true);
        const int frameHelp = FrameHelpMessagesSeen();
        PressF1(TestFrameWindow());
        EXPECT_EQ(std::vector<std::string>{OnlineFolder + "QORL-Multimedia-Component.html"},
                  seam.documents);
        EXPECT_EQ(frameHelp, FrameHelpMessagesSeen());
    }
    about.reset();
    EXPECT_EQ(frameProc, GetWindowLongPtrW(TestFrameWindow(), GWLP_WNDPROC));
    RecordingShellSeam seam(true);
    const int frameHelp = FrameHelpMessagesSeen();
    PressF1(TestFrameWindow());
    EXPECT_TRUE(seam.documents.empty());
    EXPECT_EQ(frameHelp + 1, FrameHelpMessagesSeen());
}

TEST(FrameHelpHook, ThePageThatInstalledItFirstKeepsItsName) {
    PageUnderTest first(CreateDynRateAboutPage);
    PageUnderTest second(CreateDynRateAboutPage);
    ASSERT_EQ(S_OK, first.Connect(NotAFilter().Get()));
    ASSERT_EQ(S_OK, second.Connect(NullRenderer().Get()));
    ASSERT_EQ(S_OK, first.ActivateAndShow());
    ASSERT_EQ(S_OK, second.ActivateAndShow());
    RecordingShellSeam seam(true);
    PressF1(TestFrameWindow());
    EXPECT_EQ(std::vector<std::string>{OnlineFolder + "QORL-Multimedia-Component.html"},
              seam.documents);
}

TEST(FrameHelpHook, F1OnTheFrameWithoutHelpShowsOnlyThatItFoundNone) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, HelpPathKeyName);
    PageUnderTest about(CreateDynRateAboutPage);
    ASSERT_EQ(S_OK, about.Connect(NotAFilter().Get()));
    ASSERT_EQ(S_OK, about.ActivateAndShow());
    RecordingShellSeam seam(false);
    const auto boxes = CloseMessageBoxesDuring([] { PressF1(TestFrameWindow()); });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Can't find help file.", boxes[0].text);
    EXPECT_EQ(QMV_COMPONENT_NAME, boxes[0].caption);
}

} // namespace
