// The module's settings dialog without a host (rundll32 QMVDynRateCtrl.dll,OpenConfiguration):
// the platform's property frame with both pages, driven through its buttons.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/Guids.h"
#include "pages/PageResources.h"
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

    // The settings a new filter of the module starts from: the saved ones, or the defaults.
    bool NewFilterSettings(double* rate, VARIANT_BOOL* enable) const {
        const auto getClassObject = Export<GetClassObjectFunction>(m_module, "DllGetClassObject");
        IClassFactory* factory = nullptr;
        if (getClassObject == nullptr ||
            FAILED(getClassObject(CLSID_QMVDynRateCtrl, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory)))) {
            return false;
        }
        IQMVDynRateCtrl* control = nullptr;
        HRESULT hr = factory->CreateInstance(nullptr, IID_IQMVDynRateCtrl,
                                             reinterpret_cast<void**>(&control));
        factory->Release();
        if (FAILED(hr)) {
            return false;
        }
        hr = control->get_Rate(rate);
        if (SUCCEEDED(hr)) {
            hr = control->get_Enable(enable);
        }
        control->Release();
        return SUCCEEDED(hr);
    }

private:
    HMODULE m_module;
};

// The frame is looked for on one thread, or (threadId 0) in one process.
struct WindowSearch {
    DWORD threadId;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchFrame(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    const bool owned =
        search->threadId != 0 ? thread == search->threadId : process == search->processId;
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    // The frame's caption names the filter.
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, ARRAYSIZE(caption));
    if (owned && IsWindowVisible(window) && std::string(className) == "#32770" &&
        std::wstring(caption).find(L"QORL Video Dynamic Rate Control Filter") !=
            std::wstring::npos) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The first visible top-level dialog of the thread, waited for.
HWND WaitForFrame(DWORD threadId, DWORD processId = 0) {
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += 50) {
        WindowSearch search = {threadId, processId, nullptr};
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

// A press on one of the frame's buttons, as the mouse makes it: a disabled button ignores it.
void Press(HWND frame, int id) {
    SendMessageW(GetDlgItem(frame, id), BM_CLICK, 0, 0);
}

// The rate page's edit box, once the page has shown the filter's rate in it.
HWND WaitForRateEdit(HWND frame) {
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += 50) {
        HWND edit = FindControl(frame, IDC_RATE_EDIT);
        if (edit != nullptr && IsWindowVisible(edit) &&
            // Asked by message: GetWindowText does not ask a window of another process.
            SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0) > 0) {
            return edit;
        }
        Sleep(50);
    }
    return nullptr;
}

bool WaitUntilGone(HWND frame) {
    for (DWORD waited = 0; IsWindow(frame) && waited < kWindowWaitMs; waited += 50) {
        Sleep(50);
    }
    return !IsWindow(frame);
}

// How the person changes the settings on the rate page.
enum class Change { TypeRate, MoveSlider, ClearCheckBox };

void MakeChange(HWND edit, Change change) {
    HWND page = GetParent(edit);
    switch (change) {
    case Change::TypeRate:
        // WM_SETTEXT makes the edit box tell its page of the change, as typing does.
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("2.5"));
        break;
    case Change::MoveSlider: {
        HWND trackbar = GetDlgItem(page, IDC_RATE_TRACKBAR);
        const LRESULT last = SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0);
        SendMessageW(trackbar, TBM_SETPOS, TRUE, last);
        SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(trackbar));
        break;
    }
    case Change::ClearCheckBox:
        SendMessageW(GetDlgItem(page, IDC_ENABLE_CHECK), BM_CLICK, 0, 0);
        break;
    }
}

struct FrameCase {
    const char* name;
    Change change;
    int button;
    // What a new filter starts from once the frame has closed.
    double savedRate;
    VARIANT_BOOL savedEnable;
};

const double kDefaultRate = 1.0;
const double kFastestRate = 10.0;

// The frame of OpenConfiguration on a thread of its own, as rundll32 runs it.
class OpenFrame {
public:
    explicit OpenFrame(OpenConfigurationFunction open)
        : m_thread([this, open] {
              m_threadId = GetCurrentThreadId();
              char noArguments[] = "";
              open(nullptr, nullptr, noArguments, SW_SHOWNORMAL);
          }) {
        while (m_threadId == 0) {
            Sleep(10);
        }
        m_frame = WaitForFrame(m_threadId);
    }
    ~OpenFrame() {
        if (IsWindow(m_frame)) {
            // Left open by a failed test: closed so that the thread ends.
            PostMessageW(m_frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        if (!m_thread.joinable()) {
            return;
        }
        // Without a frame there is nothing to close the thread's dialog with.
        if (m_frame != nullptr) {
            m_thread.join();
        } else {
            m_thread.detach();
        }
    }
    OpenFrame(const OpenFrame&) = delete;
    OpenFrame& operator=(const OpenFrame&) = delete;

    HWND Window() const { return m_frame; }

    // The thread has ended: OpenConfiguration has answered.
    void Join() { m_thread.join(); }

private:
    std::atomic<DWORD> m_threadId{0};
    std::thread m_thread;
    HWND m_frame = nullptr;
};

class ConfigurationFrameTest : public testing::TestWithParam<FrameCase> {
protected:
    void ExpectSaved(double rate, VARIANT_BOOL enable, const char* when) const {
        double savedRate = -1.0;
        VARIANT_BOOL savedEnable = VARIANT_FALSE;
        ASSERT_TRUE(m_module.NewFilterSettings(&savedRate, &savedEnable)) << when;
        EXPECT_EQ(rate, savedRate) << when;
        EXPECT_EQ(enable, savedEnable) << when;
    }

    void ExpectModuleCanUnload() const {
        const auto canUnloadNow = Export<CanUnloadNowFunction>(m_module.Get(), "DllCanUnloadNow");
        ASSERT_NE(nullptr, canUnloadNow);
        EXPECT_EQ(S_OK, canUnloadNow()) << "an object of the module is still alive";
    }

    const SettingsCleanup m_cleanup;
    const BuiltModule m_module;
};

TEST_P(ConfigurationFrameTest, TheClosingButtonSavesWhatThePageShowsOrNothing) {
    const FrameCase& param = GetParam();
    ASSERT_NE(nullptr, m_module.Get());
    const auto open = Export<OpenConfigurationFunction>(m_module.Get(), "OpenConfiguration");
    ASSERT_NE(nullptr, open);
    {
        OpenFrame frame(open);
        ASSERT_NE(nullptr, frame.Window()) << "no property frame appeared";
        HWND edit = WaitForRateEdit(frame.Window());
        ASSERT_NE(nullptr, edit) << "the rate page is not in the frame";
        MakeChange(edit, param.change);
        Press(frame.Window(), param.button);
        ASSERT_TRUE(WaitUntilGone(frame.Window())) << "the frame stayed open";
        frame.Join();
    }
    ExpectSaved(param.savedRate, param.savedEnable, "after the frame closed");
    ExpectModuleCanUnload();
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ConfigurationFrameTest,
    testing::Values(
        FrameCase{"OkAfterTyping", Change::TypeRate, IDOK, 2.5, VARIANT_TRUE},
        FrameCase{"OkAfterTheSlider", Change::MoveSlider, IDOK, kFastestRate, VARIANT_TRUE},
        FrameCase{"OkAfterTheCheckBox", Change::ClearCheckBox, IDOK, kDefaultRate, VARIANT_FALSE},
        FrameCase{"CancelAfterTyping", Change::TypeRate, IDCANCEL, kDefaultRate, VARIANT_TRUE},
        FrameCase{"CancelAfterTheCheckBox", Change::ClearCheckBox, IDCANCEL, kDefaultRate,
                  VARIANT_TRUE}),
    [](const testing::TestParamInfo<FrameCase>& testCase) {
        return std::string(testCase.param.name);
    });

using ConfigurationFrameApplyTest = ConfigurationFrameTest;

TEST_F(ConfigurationFrameApplyTest, ApplySavesAndKeepsTheFrameOpenUntilCancel) {
    ASSERT_NE(nullptr, m_module.Get());
    const auto open = Export<OpenConfigurationFunction>(m_module.Get(), "OpenConfiguration");
    ASSERT_NE(nullptr, open);
    {
        OpenFrame frame(open);
        ASSERT_NE(nullptr, frame.Window()) << "no property frame appeared";
        HWND edit = WaitForRateEdit(frame.Window());
        ASSERT_NE(nullptr, edit) << "the rate page is not in the frame";
        MakeChange(edit, Change::TypeRate);
        HWND apply = GetDlgItem(frame.Window(), kApplyButton);
        ASSERT_NE(nullptr, apply);
        EXPECT_TRUE(IsWindowEnabled(apply)) << "a change does not enable Apply";
        Press(frame.Window(), kApplyButton);
        EXPECT_TRUE(IsWindow(frame.Window())) << "Apply closed the frame";
        EXPECT_FALSE(IsWindowEnabled(apply)) << "Apply stays enabled with nothing to apply";
        ExpectSaved(2.5, VARIANT_TRUE, "after Apply");
        // Cancel keeps what was applied.
        Press(frame.Window(), IDCANCEL);
        ASSERT_TRUE(WaitUntilGone(frame.Window())) << "Cancel did not close the frame";
        frame.Join();
    }
    ExpectSaved(2.5, VARIANT_TRUE, "after Cancel");
    ExpectModuleCanUnload();
}

// The same frame from the command line: rundll32 ends once it closes.
TEST(ConfigurationFrameCommandTest, RundllEndsWhenTheFrameIsCancelled) {
    const SettingsCleanup cleanup;
    std::wstring commandLine =
        L"rundll32.exe \"" + BuildDirPath(L"src/QMVDynRateCtrl.dll") + L"\",OpenConfiguration";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    CloseHandle(process.hThread);
    HWND frame = WaitForFrame(0, process.dwProcessId);
    EXPECT_NE(nullptr, frame) << "rundll32 showed no property frame";
    if (frame != nullptr) {
        EXPECT_NE(nullptr, WaitForRateEdit(frame)) << "the rate page is not in the frame";
        Press(frame, IDCANCEL);
    }
    // A hang is reported, not waited for.
    const DWORD waited = WaitForSingleObject(process.hProcess, kWindowWaitMs);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
    }
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "rundll32 did not end after Cancel";
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, exitCode);
}

} // namespace
