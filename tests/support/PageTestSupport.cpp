/*
 * Hosts a property page without the real property frame. PageUnderTest gives the page a site,
 * connects it to an object, activates it inside one shared frame window and undoes all this when
 * destroyed. Meanwhile the site counts dirty reports, the frame's procedure counts help messages
 * and the shell seam collects what the page asked to open. Messages are pumped on the calling
 * thread, so window and page calls belong on the thread that first asked for the frame.
 */
#include "support/PageTestSupport.h"

#include <utility>

using Microsoft::WRL::ComPtr;

STDMETHODIMP TestPageSite::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The site lives on the test's stack; the count only shows balance.
STDMETHODIMP_(ULONG) TestPageSite::AddRef() {
    return static_cast<ULONG>(++m_refCount);
}

STDMETHODIMP_(ULONG) TestPageSite::Release() {
    return static_cast<ULONG>(--m_refCount);
}

STDMETHODIMP TestPageSite::OnStatusChange(DWORD flags) {
    // The flags are a bit mask: a dirty bit counts once whatever else is set, and a report without
    // it is not counted.
    if ((flags & PROPPAGESTATUS_DIRTY) != 0) {
        ++m_dirtyReports;
    }
    return S_OK;
}

STDMETHODIMP TestPageSite::GetLocaleID(LCID* locale) {
    if (locale == nullptr) {
        return E_POINTER;
    }
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

STDMETHODIMP TestPageSite::GetPageContainer(IUnknown** container) {
    if (container != nullptr) {
        *container = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP TestPageSite::TranslateAccelerator(MSG* /*msg*/) {
    // S_FALSE tells the page that the site did not handle the key.
    return S_FALSE;
}

namespace {

const wchar_t* const FrameClassName = L"QMVTestPropertyFrame";
int g_frameHelpMessages = 0;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // DefWindowProc hands a child's unhandled WM_HELP to its parent, so a count here means that no
    // window below the frame kept the message.
    if (message == WM_HELP) {
        ++g_frameHelpMessages;
        return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterFrameClass() {
    WNDCLASSW frameClass = {};
    frameClass.lpfnWndProc = FrameProc;
    frameClass.hInstance = GetModuleHandleW(nullptr);
    frameClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    frameClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    frameClass.lpszClassName = FrameClassName;
    RegisterClassW(&frameClass);
}

void PumpMessages() {
    MSG msg;
    // Empties the queue and returns; it does not wait for messages still to come.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

HWND TestFrameWindow() {
    static HWND frame = nullptr;
    if (frame == nullptr) {
        RegisterFrameClass();
        frame = CreateWindowExW(0, FrameClassName, L"Test frame",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 20, 20, 480,
                                360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        PumpMessages();
    }
    return frame;
}

int FrameHelpMessagesSeen() {
    return g_frameHelpMessages;
}

RecordingShellSeam::RecordingShellSeam(bool shellAccepts) : m_shellAccepts(shellAccepts) {
    SetShellSeam(this);
}

RecordingShellSeam::~RecordingShellSeam() {
    // Sets null rather than the seam that was there before, so two recorders must not be nested.
    SetShellSeam(nullptr);
}

INT_PTR RecordingShellSeam::OpenDocument(const char* path) {
    documents.push_back(path);
    // Above 32 is the shell's acceptance; 2 is its "file not found".
    return m_shellAccepts ? 42 : SE_ERR_FNF;
}

void RecordingShellSeam::ShowHtmlHelpTopic(const char* topic) {
    helpTopics.push_back(topic);
}

PageUnderTest::PageUnderTest(LPFNNewCOMObject create) {
    HRESULT hr = S_OK;
    CUnknown* object = create(nullptr, &hr);
    if (object != nullptr && SUCCEEDED(hr)) {
        // The reference this query adds is the one `page` holds. If creation or the query fails,
        // `page` stays null, and a test must check that before Connect or ActivateAndShow.
        object->NonDelegatingQueryInterface(IID_PPV_ARGS(&page));
    }
    if (page != nullptr) {
        page->SetPageSite(&site);
    }
}

PageUnderTest::PageUnderTest(ComPtr<IPropertyPage> made) : page(std::move(made)) {
    if (page != nullptr) {
        page->SetPageSite(&site);
    }
}

// The order matters: the dialog goes first, then the objects, then the site. `site` is declared
// after `page` and so is destroyed before it, which is why the page has to let go of the site
// here.
PageUnderTest::~PageUnderTest() {
    if (page != nullptr) {
        if (Dialog() != nullptr) {
            page->Deactivate();
        }
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }
}

HRESULT PageUnderTest::Connect(IUnknown* object) {
    return page->SetObjects(1, &object);
}

HRESULT PageUnderTest::ActivateAndShow() {
    PROPPAGEINFO info = {};
    HRESULT hr = page->GetPageInfo(&info);
    if (FAILED(hr)) {
        return hr;
    }
    // The page allocates these strings and the caller frees them; those left null by the page are
    // fine to pass.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    // The page gets the size it asks for, 8 pixels in from the frame's corner: a size of 200 by
    // 100 gives {8, 8, 208, 108}.
    const RECT rect = {8, 8, 8 + info.size.cx, 8 + info.size.cy};
    hr = page->Activate(TestFrameWindow(), &rect, FALSE);
    if (FAILED(hr)) {
        return hr;
    }
    hr = page->Show(SW_SHOW);
    PumpMessages();
    return hr;
}

HWND PageUnderTest::Dialog() const {
    // #32770 is the system's dialog class. This finds the first dialog directly under the frame,
    // so only one page may be active at a time; null means none is, which the destructor relies
    // on.
    return FindWindowExW(TestFrameWindow(), nullptr, L"#32770", nullptr);
}

HWND PageUnderTest::Control(int id) const {
    return GetDlgItem(Dialog(), id);
}

std::string PageUnderTest::ControlText(int id) const {
    return WindowText(Control(id));
}

void HoverOver(HWND control, UINT mouseMessage) {
    SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                 MAKELPARAM(HTCLIENT, mouseMessage));
}

void PressF1(HWND window) {
    // Real key input: the system turns F1 into WM_HELP only for keys from the input queue.
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    // SendInput types into the focused window of the foreground thread, so both are set before the
    // keys go out.
    SetFocus(window);
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_F1;
    keys[1].type = INPUT_KEYBOARD;
    keys[1].ki.wVk = VK_F1;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    // The keys only wait in the queue until they are dispatched here.
    PumpMessages();
}
