/*
 * Shows COM property pages as the tabs of a modal Win32 property sheet. ShowPropertyFrame first
 * creates and connects the pages, because a connected page reports the title and size that its
 * sheet template is built from. Each sheet page carries a pointer to its CFramePage, whose dialog
 * procedure turns window messages into the COM page's Activate, Move, Apply and Deactivate calls.
 * The sheet points into titles and templates that the CFramePage objects own, so these stay alive
 * until PropertySheetW returns; their destructors then disconnect the pages.
 */
#include "module/PropertyFrame.h"

#include <commctrl.h>
#include <prsht.h>
#include <wrl/client.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "module/PageSite.h"
#include "platform/AdoptReference.h"

using Microsoft::WRL::ComPtr;

namespace {

// The font of the sheet's own dialog, in which it measures its pages' templates.
const wchar_t kSheetFontName[] = L"MS Shell Dlg";
constexpr WORD kSheetFontPoints = 8;

// An empty dialog template, DWORD-aligned as the dialog manager needs it, that holds one
// page's dialog. With `font` it names the sheet's font.
class CDialogTemplate {
public:
    CDialogTemplate(DWORD style, SIZE dialogUnits, bool font) {
        // Header, then menu, class and title (each an empty WORD), then the font.
        std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
        // This pointer is good until the first insert below, which may move the vector's buffer,
        // so the header is filled in before anything is appended.
        auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
        header->style = style | (font ? DS_SETFONT : 0);
        header->cx = static_cast<short>(dialogUnits.cx);
        header->cy = static_cast<short>(dialogUnits.cy);
        words.insert(words.end(), {0, 0, 0});
        if (font) {
            words.push_back(kSheetFontPoints);
            words.insert(words.end(), kSheetFontName, kSheetFontName + wcslen(kSheetFontName) + 1);
        }
        // Rounds the byte count up to whole DWORDs. Without a font, 9 header WORDs and 3 empty
        // ones make 24 bytes, or 6 DWORDs; with it, the size and the 13 WORDs of the name bring
        // that to 52 bytes, or 13 DWORDs.
        m_words.resize((words.size() * sizeof(WORD) + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        std::memcpy(m_words.data(), words.data(), words.size() * sizeof(WORD));
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    std::vector<DWORD> m_words;
};

// Leaves each message to the dialog manager; the measuring dialog exists just for its font.
INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Pixels of four horizontal and eight vertical dialog units in the sheet's font.
SIZE SheetFontBaseUnits() {
    const CDialogTemplate measure(WS_POPUP, SIZE{4, 8}, true);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), measure.Get(), nullptr,
                                             MeasureProc, 0);
    // A horizontal dialog unit is a quarter of the font's base width and a vertical one an eighth
    // of its height, so mapping 4 by 8 units yields the base units without a rounding loss.
    RECT rect = {0, 0, 4, 8};
    if (dialog == nullptr || !MapDialogRect(dialog, &rect)) {
        // Typical base units stand in when the dialog fails, which also keeps SheetPage from
        // dividing by zero.
        rect = {0, 0, 6, 13};
    }
    if (dialog != nullptr) {
        DestroyWindow(dialog);
    }
    return SIZE{rect.right, rect.bottom};
}

// One page in the frame: connected to the object and its site until the frame is done.
class CFramePage {
public:
    CFramePage() = default;
    // Undoes as much of Connect as succeeded, in reverse order: the object goes first, then the
    // site. Both members are set after their call has worked, so a page that failed halfway is not
    // asked to drop what it never took.
    ~CFramePage() {
        if (m_connected) {
            m_page->SetObjects(0, nullptr);
        }
        if (m_site != nullptr) {
            m_page->SetPageSite(nullptr);
        }
    }
    CFramePage(const CFramePage&) = delete;
    CFramePage& operator=(const CFramePage&) = delete;

    HRESULT Connect(ComPtr<IPropertyPage> page, IUnknown* object) {
        m_page = std::move(page);
        const ComPtr<CPageSite> site = AdoptReference(new (std::nothrow) CPageSite());
        if (site == nullptr) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = m_page->SetPageSite(site.Get());
        if (FAILED(hr)) {
            return hr;
        }
        m_site = site;
        hr = m_page->SetObjects(1, &object);
        if (FAILED(hr)) {
            return hr;
        }
        m_connected = true;
        // The page allocates the strings it returns here and the caller frees them, hence the copy
        // of the title before the CoTaskMemFree calls.
        PROPPAGEINFO info = {};
        info.cb = sizeof info;
        hr = m_page->GetPageInfo(&info);
        if (FAILED(hr)) {
            return hr;
        }
        m_title = info.pszTitle != nullptr ? info.pszTitle : L"";
        m_size = info.size;
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        return S_OK;
    }

    // The sheet page for this page, its template sized in the sheet's dialog units.
    PROPSHEETPAGEW SheetPage(SIZE baseUnits) {
        // Pixels to dialog units, rounded up so that the page is not cut off. At a base width of
        // 6, 200 pixels become (800 + 5) / 6 = 134 units, which cover 201 pixels; 133 would fall
        // short.
        const SIZE units = {(m_size.cx * 4 + baseUnits.cx - 1) / baseUnits.cx,
                            (m_size.cy * 8 + baseUnits.cy - 1) / baseUnits.cy};
        // Held in a member because the sheet page keeps a bare pointer to the template, as it does
        // to the title.
        m_template = std::make_unique<CDialogTemplate>(WS_CHILD | DS_CONTROL, units, false);
        PROPSHEETPAGEW sheetPage = {};
        sheetPage.dwSize = sizeof sheetPage;
        sheetPage.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        sheetPage.hInstance = GetModuleHandleW(nullptr);
        sheetPage.pResource = m_template->Get();
        sheetPage.pszTitle = m_title.c_str();
        sheetPage.pfnDlgProc = SheetPageProc;
        sheetPage.lParam = reinterpret_cast<LPARAM>(this);
        return sheetPage;
    }

private:
    void OnSheetPageCreated(HWND sheetPage) {
        // The site learns its window before Activate, since a page may call its site while it is
        // being activated.
        m_site->SetSheetPage(sheetPage);
        RECT client;
        GetClientRect(sheetPage, &client);
        // A page that fails to activate leaves its tab empty, and m_active then holds back the
        // later Move, Show and Deactivate calls.
        m_active = SUCCEEDED(m_page->Activate(sheetPage, &client, TRUE));
        if (m_active) {
            m_page->Show(SW_SHOW);
        }
    }

    // The sheet sizes its pages to its tab after creating them.
    void OnSheetPageResized(HWND sheetPage) {
        if (m_active) {
            RECT client;
            GetClientRect(sheetPage, &client);
            m_page->Move(&client);
        }
    }

    // Runs on WM_DESTROY, when the sheet page's child windows still exist, so the COM page can
    // take down its own dialog in Deactivate.
    void OnSheetPageDestroyed() {
        if (m_active) {
            m_page->Show(SW_HIDE);
            m_page->Deactivate();
            m_active = false;
        }
        m_site->SetSheetPage(nullptr);
    }

    static INT_PTR CALLBACK SheetPageProc(HWND hwnd, UINT message, WPARAM /*wParam*/,
                                          LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* created =
                reinterpret_cast<CFramePage*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
            // WM_INITDIALOG brings the PROPSHEETPAGEW whose lParam SheetPage set. Messages that
            // arrive before it find a null DWLP_USER and are ignored.
            SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(created));
            created->OnSheetPageCreated(hwnd);
            return TRUE;
        }
        auto* page = reinterpret_cast<CFramePage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        if (page == nullptr) {
            return FALSE;
        }
        switch (message) {
        case WM_NOTIFY:
            if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
                // A page that refuses its values keeps the frame open on it.
                const HRESULT hr = page->m_page->Apply();
                // A dialog procedure answers a notification through DWLP_MSGRESULT and returns
                // TRUE to say that the answer is there.
                SetWindowLongPtrW(hwnd, DWLP_MSGRESULT,
                                  SUCCEEDED(hr) ? PSNRET_NOERROR : PSNRET_INVALID);
                return TRUE;
            }
            return FALSE;
        case WM_SIZE:
            page->OnSheetPageResized(hwnd);
            return FALSE;
        case WM_DESTROY:
            page->OnSheetPageDestroyed();
            SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            return FALSE;
        default:
            return FALSE;
        }
    }

    ComPtr<IPropertyPage> m_page;
    ComPtr<CPageSite> m_site;
    bool m_connected = false;
    bool m_active = false;
    std::wstring m_title;
    SIZE m_size = {};
    std::unique_ptr<CDialogTemplate> m_template;
};

} // namespace

HRESULT ShowPropertyFrame(HWND owner, const wchar_t* caption, IUnknown* object, const CAUUID& pages,
                          const PageCreator& createPage) {
    if (object == nullptr || !createPage || pages.cElems == 0) {
        return E_INVALIDARG;
    }
    // Held by pointer so that each CFramePage keeps its address, which the sheet page's lParam
    // carries. An early return below destroys the vector and so disconnects the pages connected so
    // far.
    std::vector<std::unique_ptr<CFramePage>> framePages;
    framePages.reserve(pages.cElems);
    for (ULONG i = 0; i < pages.cElems; ++i) {
        ComPtr<IPropertyPage> page;
        HRESULT hr = createPage(pages.pElems[i], page.GetAddressOf());
        if (FAILED(hr)) {
            return hr;
        }
        framePages.push_back(std::make_unique<CFramePage>());
        hr = framePages.back()->Connect(std::move(page), object);
        if (FAILED(hr)) {
            return hr;
        }
    }
    const SIZE baseUnits = SheetFontBaseUnits();
    std::vector<PROPSHEETPAGEW> sheetPages;
    sheetPages.reserve(framePages.size());
    for (const auto& page : framePages) {
        sheetPages.push_back(page->SheetPage(baseUnits));
    }
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE | PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.hInstance = GetModuleHandleW(nullptr);
    header.pszCaption = caption;
    header.nPages = static_cast<UINT>(sheetPages.size());
    header.ppsp = sheetPages.data();
    // Blocks until the sheet closes. A negative result means it could not be shown; OK and Cancel
    // both end in S_OK.
    if (PropertySheetW(&header) < 0) {
        const DWORD error = GetLastError();
        // With no error recorded, HRESULT_FROM_WIN32 would turn the failure into S_OK, so E_FAIL
        // is answered instead.
        return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    return S_OK;
}
