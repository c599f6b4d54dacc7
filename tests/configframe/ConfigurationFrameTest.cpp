// The module's settings dialog without a host (rundll32 QMVDynRateCtrl.dll,OpenConfiguration):
// the platform's property frame with both pages, driven through its buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pages/PageResources.h"
#include "common/Guids.h"
#include "support/ChildProcess.h"

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl";
// The frame's Apply button.
constexpr int kApplyButton = 0x3021;
constexpr DWORD kWindowWaitMs = 30000;

using OpenConfigurationFunction = void(CALLBACK*)(HWND, HINSTANCE, LPSTR, int);
using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

template <typename Function> Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct SettingsCleanup {
    SettingsCleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
    ~SettingsCleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
};

// The built module, loaded into the test program.
class BuiltModule {
public:
    BuiltModule() : m_module(LoadLibraryW(BuildDirPath(L"src/QMVDynRateCtrl.dll").c_str())) {}
    ~BuiltModule() {
        if (m_module != nullptr) {
            FreeLibrary(m_module);
        }
    }
    BuiltModule(const BuiltModule&) = delete;
    BuiltModule& operator=(const BuiltModule&) = delete;

    HMODULE Get() const { return m_module; }

    // The rate a new filter of the module starts from: the saved settings, or the default.
    double NewFilterRate() const {
        const auto getClassObject = Export<GetClassObjectFunction>(m_module, "DllGetClassObject");
        IClassFactory* factory = nullptr;
        if (getClassObject == nullptr ||
            FAILED(getClassObject(CLSID_QMVDynRateCtrl, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory)))) {
            return -1.0;
        }
        IQMVDynRateCtrl* control = nullptr;
        const HRESULT hr = factory->CreateInstance(nullptr, IID_IQMVDynRateCtrl,
                                                   reinterpret_cast<void**>(&control));
        factory->Release();
        double rate = -1.0;
        if (SUCCEEDED(hr)) {
            control->get_Rate(&rate);
            control->Release();
        }
        return rate;
    }

private:
    HMODULE m_module;
};

struct WindowSearch {
    DWORD threadId;
    HWND found;
};

BOOL CALLBACK MatchFrame(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    const DWORD owner = GetWindowThreadProcessId(window, nullptr);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    // The frame's caption names the filter.
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, ARRAYSIZE(caption));
    if (owner == search->threadId && IsWindowVisible(window) &&
        std::string(className) == "#32770" &&
        std::wstring(caption).find(L"QORL Video Dynamic Rate Control Filter") !=
            std::wstring::npos) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The first visible top-level dialog of the thread, waited for.
HWND WaitForFrame(DWORD threadId) {
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += 50) {
        WindowSearch search = {threadId, nullptr};
        EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr && FindWindowExW(search.found, nullptr, nullptr, nullptr)) {
            return search.found;
        }
        Sleep(50);
    }
    return nullptr;
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<ControlSearch*>(context);
    if (GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A control anywhere in the frame, inside its pages too.
HWND FindControl(HWND frame, int id) {
    ControlSearch search = {id, nullptr};
    EnumChildWindows(frame, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Click(HWND frame, int id) {
    // What a click on the button tells the frame.
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(frame, id)));
}

// Types a rate into the rate page, then presses the frame's buttons in order.
void Drive(HWND frame, const char* rateText, const std::vector<int>& buttons) {
    // The page is ready once it has shown the filter's rate.
    HWND edit = nullptr;
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += 50) {
        edit = FindControl(frame, IDC_RATE_EDIT);
        if (edit != nullptr && IsWindowVisible(edit) && GetWindowTextLengthW(edit) > 0) {
            break;
        }
        Sleep(50);
    }
    ASSERT_NE(nullptr, edit) << "the rate page is not in the frame";
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rateText));
    // What the edit box tells its page when the user types.
    SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(IDC_RATE_EDIT, EN_CHANGE),
                 reinterpret_cast<LPARAM>(edit));
    ASSERT_NE(nullptr, FindControl(frame, IDC_ENABLE_CHECK));
    for (const int id : buttons) {
        Click(frame, id);
    }
}

struct FrameCase {
    const char* name;
    std::vector<int> buttons;
    double savedRate; // what a new filter starts from afterwards
};

class ConfigurationFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(ConfigurationFrameTest, ClosesWithoutSavingOnCancelAndReleasesEverything) {
    const FrameCase& param = GetParam();
    const SettingsCleanup cleanup;
    const BuiltModule module;
    ASSERT_NE(nullptr, module.Get());
    const auto open = Export<OpenConfigurationFunction>(module.Get(), "OpenConfiguration");
    ASSERT_NE(nullptr, open);

    std::atomic<DWORD> frameThreadId{0};
    std::thread frameThread([open, &frameThreadId] {
        frameThreadId = GetCurrentThreadId();
        char noArguments[] = "";
        open(nullptr, nullptr, noArguments, SW_SHOWNORMAL);
    });
    while (frameThreadId == 0) {
        Sleep(10);
    }
    HWND frame = WaitForFrame(frameThreadId);
    if (frame == nullptr) {
        frameThread.detach();
        FAIL() << "no property frame appeared";
    }
    Drive(frame, "2.5", param.buttons);
    // A frame still setting itself up may miss the click: the last button is pressed again
    // each second until the frame has gone.
    for (DWORD waited = 50; IsWindow(frame) && waited < kWindowWaitMs; waited += 50) {
        Sleep(50);
        if (waited % 1000 == 0 && !param.buttons.empty()) {
            Click(frame, param.buttons.back());
        }
    }
    if (IsWindow(frame)) {
        // The buttons did not close it: close it so that the thread ends.
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ADD_FAILURE() << "the frame stayed open";
    }
    frameThread.join();

    EXPECT_EQ(param.savedRate, module.NewFilterRate());
    const auto canUnloadNow = Export<CanUnloadNowFunction>(module.Get(), "DllCanUnloadNow");
    ASSERT_NE(nullptr, canUnloadNow);
    EXPECT_EQ(S_OK, canUnloadNow()) << "an object of the module is still alive";
}

INSTANTIATE_TEST_SUITE_P(Buttons, ConfigurationFrameTest,
                         testing::Values(FrameCase{"Cancel", {IDCANCEL}, 1.0}),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
