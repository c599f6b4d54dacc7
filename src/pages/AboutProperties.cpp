/*
 * Shows a filter's name, the maker's notice and a clickable link on a property page. OnConnect
 * works out the name and the link address, which the later steps use: OnActivate passes the name
 * to the frame's help hook, and OnReceiveMessage shows the name, answers help requests and colours
 * the link. The link is a static control, so its clicks and hand cursor are handled in
 * OnSetCursor, from the mouse message that WM_SETCURSOR carries.
 */
#include "pages/AboutProperties.h"

#include <strmif.h>
#include <wrl/client.h>

#include <new>

#include "baseclasses/FactoryTemplate.h"
#include "common/MakerInfo.h"
#include "pages/AboutLink.h"
#include "pages/FilterDisplayName.h"
#include "pages/FrameHelpHook.h"
#include "pages/HelpLookup.h"
#include "pages/PageHelpFile.h"
#include "pages/PageResources.h"
#include "pages/ShellSeam.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {
const COLORREF LinkColour = RGB(0, 0, 230);
}

CUnknown* CAboutProperties::CreateInstance(IUnknown* outer, HRESULT* phr, const char* productTag) {
    return NewComObject(phr,
                        [&] { return new (std::nothrow) CAboutProperties(outer, productTag); });
}

CAboutProperties::CAboutProperties(IUnknown* outer, const char* productTag)
    : CBasePropertyPage("About", outer, IDD_ABOUT_PAGE, IDS_ABOUT_TITLE), m_productTag(productTag),
      m_helpName(QMV_COMPONENT_NAME) {}

STDMETHODIMP CAboutProperties::GetPageInfo(PROPPAGEINFO* info) {
    RETURN_IF_FAILED(CBasePropertyPage::GetPageInfo(info));
    return SetPageHelpInfo(m_helpName, info);
}

STDMETHODIMP CAboutProperties::Help(LPCOLESTR /*helpFolder*/) {
    return CallAtComBoundary([&] {
        LookUpHelp(m_helpName);
        return S_OK;
    });
}

HRESULT CAboutProperties::OnConnect(IUnknown* object) {
    // Starts again from the component's name, so that an object without IBaseFilter does not
    // inherit the name of one connected earlier.
    m_helpName = QMV_COMPONENT_NAME;
    ComPtr<IBaseFilter> filter;
    if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&filter)))) {
        GetFilterDisplayName(filter.Get(), &m_helpName);
    }
    m_displayName = m_helpName;
    m_linkAddress = AboutLinkAddress(m_helpName, m_productTag);
    return S_OK;
}

HRESULT CAboutProperties::OnActivate() {
    // The page may be activated again with a new dialog, where a hand or a press left from the
    // last one would be stale.
    m_handShown = false;
    m_pressed = false;
    InstallFrameHelpHook(m_hwnd, m_helpName);
    SetDlgItemTextA(m_hwnd, IDC_ABOUT_NOTICE, QMV_MAKER_NOTICE);
    return S_OK;
}

HRESULT CAboutProperties::OnDeactivate() {
    RemoveFrameHelpHook(m_hwnd);
    return S_OK;
}

// A click counts when the button goes down and comes up over the link. The pointer may leave in
// between and return, but a release seen elsewhere on the page cancels the press.
void CAboutProperties::OnSetCursor(HWND underPointer, UINT mouseMessage) {
    HWND link = GetDlgItem(m_hwnd, IDC_ABOUT_LINK);
    if (underPointer == link) {
        if (!m_handShown) {
            // The static class's own cursor would replace the hand at once.
            SetClassLongPtrW(link, GCLP_HCURSOR, 0);
            // Done once on entering the link. Repeating it on each mouse move would store the hand
            // itself as the cursor to go back to.
            m_previousCursor = SetCursor(LoadCursor(nullptr, IDC_HAND));
            m_handShown = true;
        }
        if (mouseMessage == WM_LBUTTONDOWN) {
            m_pressed = true;
        } else if (mouseMessage == WM_LBUTTONUP && m_pressed) {
            m_pressed = false;
            CurrentShellSeam().OpenDocument(m_linkAddress.c_str());
        }
        return;
    }
    if (m_handShown) {
        SetCursor(m_previousCursor);
        m_handShown = false;
    }
    if (mouseMessage == WM_LBUTTONUP) {
        m_pressed = false;
    }
}

INT_PTR CAboutProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        SetDlgItemTextA(m_hwnd, IDC_ABOUT_NAME, m_displayName.c_str());
        return FALSE;
    case WM_SETCURSOR:
        OnSetCursor(reinterpret_cast<HWND>(wParam), HIWORD(lParam));
        // TRUE stops the dialog manager from applying its own cursor handling afterwards.
        return TRUE;
    case WM_HELP:
        ShowHelpForFilter(m_helpName);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        // For this message a dialog procedure returns the background brush itself. The brush
        // belongs to the system, so nobody deletes it, and the transparent mode lets it show
        // behind the text.
        if (lParam == reinterpret_cast<LPARAM>(GetDlgItem(m_hwnd, IDC_ABOUT_LINK))) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, LinkColour);
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
