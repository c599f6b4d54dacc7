/*
 * Hosts a dialog resource as a COM property page. Activate creates the dialog and passes the
 * page's address as the creation parameter; DialogProc keeps it in the window's DWLP_USER slot and
 * routes later messages to OnReceiveMessage. The methods share m_hwnd, which is set on
 * WM_INITDIALOG and cleared on WM_NCDESTROY, so Show, Move and Deactivate answer E_UNEXPECTED
 * outside that span. Apply needs a site from SetPageSite and an object accepted through
 * SetObjects. The HRESULT hooks are called through CallAtComBoundary, OnReceiveMessage directly.
 */
#include "baseclasses/BasePropertyPage.h"

#include <commctrl.h>
#include <cstring>
#include <cwchar>

#include "baseclasses/ModuleInstance.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

namespace {

// Dialog procedure of the throw-away copy that GetPageInfo measures.
INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The copy comes from the COM task allocator because the receiver of PROPPAGEINFO frees the title
// with CoTaskMemFree. The byte count includes the terminator: "abc" takes 4 * 2 = 8 bytes. Answers
// null when the allocation fails.
LPOLESTR CopyToTaskMemory(const wchar_t* text) {
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text, bytes);
    }
    return copy;
}

} // namespace

CBasePropertyPage::CBasePropertyPage(const char* name, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_dialogId(dialogId), m_titleId(titleId) {
    // The page dialogs use the common controls (the trackbar), which must be registered
    // before a dialog that holds one can be created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
}

CBasePropertyPage::~CBasePropertyPage() {
    // A frame that releases an active page: the dialog must not call back into a dead object.
    if (m_hwnd != nullptr) {
        // With the slot cleared, DialogProc answers FALSE to the messages DestroyWindow sends and
        // no longer reaches the page, whose derived part is already destroyed by now.
        SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IPropertyPage) {
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A site can be set only while none is held and cleared only while one is; to replace it, the
// frame passes null first.
STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site != nullptr) {
        if (m_pPageSite != nullptr) {
            return E_UNEXPECTED;
        }
        m_pPageSite = site;
        return S_OK;
    }
    if (m_pPageSite == nullptr) {
        return E_UNEXPECTED;
    }
    m_pPageSite.Reset();
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
    RETURN_HR_IF_NULL(E_POINTER, rect);
    if (m_hwnd != nullptr) {
        return E_UNEXPECTED;
    }
    // The dialog procedure stores m_hwnd when the dialog initialises.
    if (CreateDialogParamW(GetModuleInstance(), MAKEINTRESOURCEW(m_dialogId), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this)) == nullptr) {
        return E_OUTOFMEMORY;
    }
    Move(rect);
    const HRESULT hr = CallAtComBoundary([&] { return OnActivate(); });
    if (FAILED(hr)) {
        // DestroyWindow sends WM_NCDESTROY before it returns, which nulls m_hwnd, so a failed
        // activation can be tried again.
        DestroyWindow(m_hwnd);
        return hr;
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    // The hook runs while the controls still exist, so it can read them. The window goes even when
    // the hook fails; the failure is only reported.
    const HRESULT hr = CallAtComBoundary([&] { return OnDeactivate(); });
    DestroyWindow(m_hwnd);
    return hr;
}

// Uses MeasureProc instead of DialogProc, so m_hwnd and the hooks stay untouched and an active
// page can be measured too. The size stays 0 by 0 when the dialog can't be created, which
// GetPageInfo turns into E_FAIL.
SIZE CBasePropertyPage::MeasureDialog() const {
    SIZE size = {0, 0};
    HWND dialog = CreateDialogParamW(GetModuleInstance(), MAKEINTRESOURCEW(m_dialogId),
                                     GetDesktopWindow(), MeasureProc, 0);
    if (dialog != nullptr) {
        RECT rect;
        GetWindowRect(dialog, &rect);
        size.cx = rect.right - rect.left;
        size.cy = rect.bottom - rect.top;
        DestroyWindow(dialog);
    }
    return size;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    wchar_t title[256] = {};
    LoadStringW(GetModuleInstance(), static_cast<UINT>(m_titleId), title, 256);

    const SIZE size = MeasureDialog();
    if (size.cx == 0 || size.cy == 0) {
        return E_FAIL;
    }
    LPOLESTR titleCopy = CopyToTaskMemory(title);
    if (titleCopy == nullptr) {
        return E_OUTOFMEMORY;
    }
    info->cb = sizeof *info;
    info->pszTitle = titleCopy;
    info->size = size;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 0) {
        // Cleared before the hook, so Apply is refused from here on even when OnDisconnect fails.
        m_bObjectSet = false;
        return CallAtComBoundary([&] { return OnDisconnect(); });
    }
    // A page edits one object.
    if (count != 1) {
        return E_UNEXPECTED;
    }
    RETURN_HR_IF_NULL(E_POINTER, objects);
    RETURN_HR_IF_NULL(E_POINTER, objects[0]);
    const HRESULT hr = CallAtComBoundary([&] { return OnConnect(objects[0]); });
    m_bObjectSet = SUCCEEDED(hr);
    return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT command) {
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    ShowWindow(m_hwnd, static_cast<int>(command));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
    RETURN_HR_IF_NULL(E_POINTER, rect);
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    // The rectangle holds edges while MoveWindow takes a size: left 10 and right 210 give a width
    // of 200.
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() {
    return m_bDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePropertyPage::Apply() {
    if (!m_bObjectSet || m_pPageSite == nullptr) {
        return E_UNEXPECTED;
    }
    if (!m_bDirty) {
        return S_OK;
    }
    const HRESULT hr = CallAtComBoundary([&] { return OnApplyChanges(); });
    // A failed apply keeps the page dirty, so the next Apply runs the hook again.
    if (SUCCEEDED(hr)) {
        m_bDirty = false;
    }
    return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR /*helpFolder*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG* /*msg*/) {
    return E_NOTIMPL;
}

HRESULT CBasePropertyPage::OnConnect(IUnknown* /*object*/) {
    return S_OK;
}

HRESULT CBasePropertyPage::OnDisconnect() {
    return S_OK;
}

HRESULT CBasePropertyPage::OnActivate() {
    return S_OK;
}

HRESULT CBasePropertyPage::OnDeactivate() {
    return S_OK;
}

HRESULT CBasePropertyPage::OnApplyChanges() {
    return S_OK;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*hwnd*/, UINT message, WPARAM /*wParam*/,
                                            LPARAM /*lParam*/) {
    // TRUE on initialisation lets the dialog manager focus the first control.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

void CBasePropertyPage::SetDirty() {
    m_bDirty = true;
    if (m_pPageSite != nullptr) {
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find an empty slot and get FALSE below. m_hwnd is
    // set before OnReceiveMessage sees this message, so the hook may already use it.
    if (message == WM_INITDIALOG) {
        auto* created = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(created));
        created->m_hwnd = hwnd;
    }
    auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (page == nullptr) {
        return FALSE;
    }
    // The last message a window receives: the links between window and page are dropped in both
    // directions, and OnReceiveMessage doesn't see it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        page->m_hwnd = nullptr;
        return FALSE;
    }
    return page->OnReceiveMessage(hwnd, message, wParam, lParam);
}
