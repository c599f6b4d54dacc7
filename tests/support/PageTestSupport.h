#pragma once
#include <windows.h>
#include <ocidl.h>
#include <functional>
#include <string>
#include <vector>
#include <wrl/client.h>

#include "baseclasses/FactoryTemplate.h"
#include "pages/ShellSeam.h"
#include "support/MessageBoxWatcher.h"

// A page site that counts the status changes the page reports.
class TestPageSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP OnStatusChange(DWORD flags) override;
    STDMETHODIMP GetLocaleID(LCID* locale) override;
    STDMETHODIMP GetPageContainer(IUnknown** container) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    int DirtyReports() const { return m_dirtyReports; }

private:
    LONG m_refCount = 1;
    int m_dirtyReports = 0;
};

// A visible top-level window in the place of the property frame, one for the whole
// program: under Xvfb without a window manager, hiding a top-level window takes seconds.
HWND TestFrameWindow();

// WM_HELP messages that reached the frame window's own procedure.
int FrameHelpMessagesSeen();

// Records what would be opened instead of opening it; answers the shell's result that the
// test asks for. Puts itself in place for its lifetime.
class RecordingShellSeam : public ShellSeam {
public:
    explicit RecordingShellSeam(bool shellAccepts);
    ~RecordingShellSeam() override;
    RecordingShellSeam(const RecordingShellSeam&) = delete;
    RecordingShellSeam& operator=(const RecordingShellSeam&) = delete;

    INT_PTR OpenDocument(const char* path) override;
    void ShowHtmlHelpTopic(const char* topic) override;

    std::vector<std::string> documents;
    std::vector<std::string> helpTopics;

private:
    bool m_shellAccepts;
};

// A page created through its factory function, with a site, ready to connect.
struct PageUnderTest {
    PageUnderTest(LPFNNewCOMObject create);
    // A page made elsewhere, through a module's class factory for one.
    explicit PageUnderTest(Microsoft::WRL::ComPtr<IPropertyPage> made);
    ~PageUnderTest();

    Microsoft::WRL::ComPtr<IPropertyPage> page;
    TestPageSite site;

    HRESULT Connect(IUnknown* object);
    // Activates the page in the frame window and shows it, as the property frame does.
    HRESULT ActivateAndShow();
    HWND Dialog() const;
    HWND Control(int id) const;
    std::string ControlText(int id) const;
};

// Sends the message a pointer over `control` sends: WM_SETCURSOR to the control itself,
// which passes it on to its dialog.
void HoverOver(HWND control, UINT mouseMessage = WM_MOUSEMOVE);

// F1 with the focus on `window`: the key goes through the thread's message loop.
void PressF1(HWND window);
