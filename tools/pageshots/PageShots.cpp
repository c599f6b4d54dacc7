// Opens the filter's property pages in the platform's property frame and holds each page
// still for a screenshot: pageshots.exe FOLDER. For each page it writes FOLDER\.<page>
// with the frame's screen geometry ("WxH+X+Y") and waits until that file is deleted;
// then it shows the next page, and at the end it closes the frame.
#include <windows.h>
#include <strmif.h>
#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>
#include <cstdio>
#include <string>
#include <thread>
#include <wrl/client.h>

#include "baseclasses/ClassFactory.h"
#include "common/Guids.h"
#include "dynratemodule/DynRateModule.h"
#include "filter/DynRateCtrl.h"
#include "pages/AboutProperties.h"
#include "pages/DynRateCtrlProperties.h"
#include "pages/PageResources.h"

using Microsoft::WRL::ComPtr;

namespace {

// The pages, served from this process as the module's class factory would serve them.
const CFactoryTemplate PageTemplates[] = {
    {L"QORL Video Dynamic Rate Control Property Page", &CLSID_DynRateCtrlPropertyPage,
     CreateDynRatePage, nullptr, nullptr},
    {L"QORL About Property Page", &CLSID_DynRateAboutPage, CreateDynRateAboutPage, nullptr,
     nullptr},
};
// Has to equal the number of entries in PageTemplates, since it is passed as that table's length.
// ShotNames is indexed by the page's position in the frame, so its order follows the list that the
// filter's GetPages returns.
const int PageCount = 2;
const char* const ShotNames[PageCount] = {"rate-page", "about-page"};

// The property frame creates its pages from their class IDs through COM. Registering the factories
// in this process lets it find them without registry entries, so this must succeed before the
// frame opens.
bool RegisterPageClasses() {
    for (const CFactoryTemplate& page : PageTemplates) {
        ComPtr<IClassFactory> factory;
        DWORD cookie = 0;
        if (FAILED(GetClassObjectFromTemplates(PageTemplates, PageCount, *page.m_ClsID,
                                               IID_PPV_ARGS(&factory))) ||
            FAILED(CoRegisterClassObject(*page.m_ClsID, factory.Get(), CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &cookie))) {
            return false;
        }
    }
    return true;
}

struct WindowSearch {
    int id;
    HWND found;
};

// Called for each top-level window of the frame's thread. "#32770" is the system's dialog class.
// Returning FALSE ends the enumeration at the first visible match; without one the caller's handle
// stays null and it tries again.
BOOL CALLBACK FindFrame(HWND window, LPARAM parameter) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

// The visibility test matters because a property sheet can keep the controls of a page it isn't
// showing.
BOOL CALLBACK FindControl(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    if (GetDlgCtrlID(window) == search->id && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs beside the frame's modal loop: shows each page, signals, waits, and closes.
void HoldEachPage(DWORD frameThread, const std::string& folder) {
    HWND frame = nullptr;
    // The main thread opens the frame only after starting this one, so the window may not exist
    // yet.
    while (frame == nullptr) {
        Sleep(100);
        EnumThreadWindows(frameThread, FindFrame, reinterpret_cast<LPARAM>(&frame));
    }
    for (int page = 0; page < PageCount; ++page) {
        // SendMessage returns once the frame's thread has handled the message, so the page has
        // changed before the search for its control below.
        SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        // Over the trackbar the rate page shows its blue explanation.
        WindowSearch trackbar = {IDC_RATE_TRACKBAR, nullptr};
        EnumChildWindows(frame, FindControl, reinterpret_cast<LPARAM>(&trackbar));
        if (trackbar.found != nullptr) {
            // Imitates the pointer moving over the control: the low word is the hit-test code, the
            // high word the mouse message. The real pointer stays where it is.
            SendMessageW(trackbar.found, WM_SETCURSOR, reinterpret_cast<WPARAM>(trackbar.found),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
        // RDW_UPDATENOW paints before the call returns, so the signal file appears only after the
        // frame is drawn.
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT rect;
        GetWindowRect(frame, &rect);
        const std::string signal = folder + "\\." + ShotNames[page];
        FILE* file = std::fopen(signal.c_str(), "w");
        if (file == nullptr) {
            break;
        }
        // Corners (100, 50) and (500, 650) give "400x600+100+50".
        std::fprintf(file, "%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top,
                     rect.left, rect.top);
        // Must be closed before the wait: Windows wouldn't let another process delete it while
        // this handle is open.
        std::fclose(file);
        while (Exists(signal)) {
            Sleep(100);
        }
    }
    // Acts as the Cancel button and ends the modal loop, so OleCreatePropertyFrame returns in
    // main. Also reached when a signal file can't be created.
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pageshots FOLDER\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || !RegisterPageClasses()) {
        std::fprintf(stderr, "pageshots: cannot serve the page classes\n");
        return 1;
    }
    HRESULT hr = S_OK;
    CUnknown* created = CDynRateCtrl::CreateInstance(nullptr, &hr);
    ComPtr<IUnknown> filter;
    ComPtr<ISpecifyPropertyPages> pageList;
    CAUUID pages = {};
    if (created == nullptr || FAILED(hr) ||
        FAILED(created->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter))) ||
        FAILED(filter.As(&pageList)) || FAILED(pageList->GetPages(&pages))) {
        std::fprintf(stderr, "pageshots: cannot create the filter or list its pages\n");
        return 1;
    }

    // Has to start first, because OleCreatePropertyFrame blocks until the frame closes. The
    // frame's windows belong to this thread, so its ID is what the holder searches by.
    std::thread holder(HoldEachPage, GetCurrentThreadId(), std::string(argv[1]));
    IUnknown* objects[] = {filter.Get()};
    hr = OleCreatePropertyFrame(nullptr, 0, 0, L"QORL Video Dynamic Rate Control Filter", 1,
                                objects, pages.cElems, pages.pElems, 0, 0, nullptr);
    holder.join();
    // GetPages allocates the array and the caller frees it, here after the frame has finished with
    // it.
    CoTaskMemFree(pages.pElems);
    if (FAILED(hr)) {
        std::fprintf(stderr, "pageshots: the property frame failed: 0x%08lx\n", hr);
        return 1;
    }
    return 0;
}
