/*
 * Lets the user switch a filter's rate control on and set its rate with an edit box or a trackbar.
 * Changes reach the filter as they are made, while m_savedEnable and m_savedRate keep the state to
 * return to: OnApplyChanges renews them from the filter, and OnDisconnect writes them back. The
 * edit box and the trackbar both follow m_currentRate. Because filling a control can raise the
 * same notification as typing does, m_controlsReady holds back commands until the dialog is
 * filled, and m_updating stops the edit handler from answering itself.
 */
#include "pages/DynRateCtrlProperties.h"

#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include <new>

#include "baseclasses/FactoryTemplate.h"
#include "common/RateRange.h"
#include "pages/FrameHelpHook.h"
#include "pages/HelpLookup.h"
#include "pages/PageHelpFile.h"
#include "pages/PageResources.h"
#include "pages/PageText.h"
#include "pages/RateScale.h"
#include "pages/RateScaleMarks.h"
#include "platform/Bstr.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// The controls that follow the check box.
const int RateControls[] = {IDC_RATE_LABEL, IDC_RATE_TRACKBAR, IDC_RATE_EDIT, IDC_RATE_SCALE};

const COLORREF HoverTextColour = RGB(0, 0, 230);

// Room below the thumb for the ticks: a gap and the tick itself.
const int TickRoom = 6;
const int MinThumbLength = 8;

// A thumb as long as the trackbar's height leaves room for the ticks below it.
void FitThumbToTrackbar(HWND trackbar) {
    RECT client;
    GetClientRect(trackbar, &client);
    // A trackbar 30 pixels high gets a thumb of 24; one of 12 would get 6 and is raised to the
    // minimum of 8.
    const int length = client.bottom - TickRoom;
    SendMessageW(trackbar, TBM_SETTHUMBLENGTH,
                 static_cast<WPARAM>(length > MinThumbLength ? length : MinThumbLength), 0);
}

} // namespace

CUnknown* CDynRateCtrlProperties::CreateInstance(IUnknown* outer, HRESULT* phr,
                                                 const CRatePageDescription& description) {
    return NewComObject(
        phr, [&] { return new (std::nothrow) CDynRateCtrlProperties(outer, description); });
}

CDynRateCtrlProperties::CDynRateCtrlProperties(IUnknown* outer, const CRatePageDescription& page)
    : CBasePropertyPage(page.objectName, outer, IDD_DYNRATE_PAGE, page.titleId), m_page(page) {}

STDMETHODIMP CDynRateCtrlProperties::GetPageInfo(PROPPAGEINFO* info) {
    RETURN_IF_FAILED(CBasePropertyPage::GetPageInfo(info));
    return SetPageHelpInfo(m_filterName, info);
}

STDMETHODIMP CDynRateCtrlProperties::Help(LPCOLESTR /*helpFolder*/) {
    // Through the frame's Help button the lookup's own messages are all a person sees.
    return CallAtComBoundary([&] {
        LookUpHelp(m_filterName);
        return S_OK;
    });
}

HRESULT CDynRateCtrlProperties::OnConnect(IUnknown* object) {
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&m_rateControl)))) {
        return E_NOINTERFACE;
    }
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&m_common)))) {
        // The page needs both interfaces, so the first is given back rather than leaving the page
        // half connected.
        m_rateControl.Reset();
        return E_NOINTERFACE;
    }
    // The filter's values are read unless a filled dialog is already showing values of its own.
    if (!m_controlsReady) {
        m_rateControl->get_Enable(&m_currentEnable);
        m_rateControl->get_Rate(&m_currentRate);
        m_editText = FormatRate(m_currentRate);
    }
    // The state to restore if nothing is applied: with the filter at 50 here and the user moving
    // it to 60, disconnecting puts 50 back.
    m_savedEnable = m_currentEnable;
    m_savedRate = m_currentRate;

    // The description's name stands in when the filter does not offer IQMAVBase or cannot give its
    // own name.
    m_filterName = m_page.filterName;
    ComPtr<IQMAVBase> base;
    CBstr name;
    if (SUCCEEDED(m_rateControl.As(&base)) && SUCCEEDED(base->GetFilterName(name.Receive()))) {
        m_filterName = WideToAnsiOrEmpty(name.Get());
    }
    m_controlsReady = false;
    return S_OK;
}

HRESULT CDynRateCtrlProperties::OnDisconnect() {
    // Refuses a disconnect without a connection, including a second one in a row. After an apply
    // the saved values are the filter's own, so writing them back below undoes nothing.
    if (m_rateControl == nullptr) {
        return E_UNEXPECTED;
    }
    // Whatever was not applied goes back.
    m_rateControl->put_Enable(m_savedEnable);
    m_rateControl->put_Rate(m_savedRate);
    m_bDirty = false;
    m_rateControl.Reset();
    m_common.Reset();
    return S_OK;
}

HRESULT CDynRateCtrlProperties::OnActivate() {
    // The box is just checked here, not cleared: when OnApplyChanges calls this again,
    // OnEnableClicked has already kept m_currentEnable in step with it.
    if (m_currentEnable == VARIANT_TRUE) {
        CheckDlgButton(m_hwnd, IDC_ENABLE_CHECK, BST_CHECKED);
    }
    HWND trackbar = GetDlgItem(m_hwnd, IDC_RATE_TRACKBAR);
    FitThumbToTrackbar(trackbar);
    // The range comes before the ticks, because the trackbar takes ticks only inside its current
    // range.
    SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(RateTrackbarFirst, RateTrackbarLast));
    for (const int tick : RateTrackbarTicks) {
        SendMessageW(trackbar, TBM_SETTIC, 0, tick);
    }
    RefreshControls();
    InstallFrameHelpHook(m_hwnd, m_filterName);
    // Set after the controls are filled, so that on first activation the edit box's change
    // notification is not taken for typing and does not mark the page dirty.
    m_controlsReady = true;
    return S_OK;
}

HRESULT CDynRateCtrlProperties::OnDeactivate() {
    RemoveFrameHelpHook(m_hwnd);
    // From here on commands are ignored, and the next OnConnect reads the filter afresh.
    m_controlsReady = false;
    return S_OK;
}

HRESULT CDynRateCtrlProperties::OnApplyChanges() {
    if (m_common != nullptr) {
        m_common->CommitSettings();
    }
    if (m_rateControl != nullptr) {
        // Read back from the filter instead of copied from the page, so the saved pair is what the
        // filter really holds, even if it refused a value.
        m_rateControl->get_Enable(&m_savedEnable);
        m_rateControl->get_Rate(&m_savedRate);
    }
    // The frame may apply a page whose dialog is not open; only an open one is refreshed.
    if (m_hwnd != nullptr) {
        OnActivate();
    }
    return S_OK;
}

void CDynRateCtrlProperties::RefreshControls() {
    const bool enabled = IsDlgButtonChecked(m_hwnd, IDC_ENABLE_CHECK) == BST_CHECKED;
    // Written without the updating flag: while the controls are ready, the edit box's
    // change notification puts the rate read back from the text to the filter.
    SetDlgItemTextA(m_hwnd, IDC_RATE_EDIT, m_editText.c_str());
    // Follows the text because the notification described above runs inside SetDlgItemTextA and
    // may already have changed m_currentRate.
    MoveTrackbarTo(m_currentRate);
    for (const int id : RateControls) {
        EnableWindow(GetDlgItem(m_hwnd, id), enabled);
    }
}

void CDynRateCtrlProperties::MoveTrackbarTo(double rate) {
    // TBM_SETPOS sends no WM_HSCROLL, so moving the thumb from code does not come back through
    // OnTrackbarMoved.
    SendDlgItemMessageW(m_hwnd, IDC_RATE_TRACKBAR, TBM_SETPOS, TRUE, TrackbarPositionOfRate(rate));
}

void CDynRateCtrlProperties::PutRate(double rate) {
    if (m_rateControl != nullptr) {
        m_rateControl->put_Rate(rate);
    }
}

void CDynRateCtrlProperties::OnEnableClicked() {
    if (m_checkGuard) {
        return;
    }
    m_checkGuard = true;
    // Read from the box rather than toggled, so a repeated notification cannot put the page out of
    // step with it. RefreshControls reads the same box to enable or grey the rate controls.
    m_currentEnable =
        IsDlgButtonChecked(m_hwnd, IDC_ENABLE_CHECK) == BST_CHECKED ? VARIANT_TRUE : VARIANT_FALSE;
    RefreshControls();
    if (m_rateControl != nullptr) {
        m_rateControl->put_Enable(m_currentEnable);
    }
    SetDirty();
    m_checkGuard = false;
}

void CDynRateCtrlProperties::OnEditNotification(WORD code) {
    // Drops the notifications raised by text that this method or OnTrackbarMoved writes itself.
    if (m_updating) {
        return;
    }
    m_updating = true;
    char text[20] = {};
    GetDlgItemTextA(m_hwnd, IDC_RATE_EDIT, text, sizeof text);
    m_editText = text;
    // The buffer takes up to 19 characters, and text that does not start with a number reads as 0.
    const double value = std::atof(text);
    switch (code) {
    case EN_SETFOCUS:
        // The rate to fall back on if the user leaves the box with an unusable value.
        m_rateAtFocus = m_currentRate;
        break;
    case EN_CHANGE:
        // Applied while typing only when in range; anything else waits for the focus loss.
        if (IsRateInRange(value)) {
            m_currentRate = value;
            MoveTrackbarTo(m_currentRate);
            PutRate(m_currentRate);
            SetDirty();
        }
        break;
    case EN_KILLFOCUS:
        if (!IsRateInRange(value)) {
            // Goes back to the rate at focus, passed through PlayableRate, and not to an in-range
            // value that was applied on the way while typing.
            m_currentRate = PlayableRate(m_rateAtFocus);
            MoveTrackbarTo(m_currentRate);
            PutRate(m_currentRate);
            SetDirty();
        }
        // Also rewrites an accepted entry, so the box ends up in FormatRate's form however the
        // number was typed.
        m_editText = FormatRate(m_currentRate);
        SetDlgItemTextA(m_hwnd, IDC_RATE_EDIT, m_editText.c_str());
        break;
    default:
        break;
    }
    m_updating = false;
}

void CDynRateCtrlProperties::OnTrackbarMoved() {
    // Asked from the control because TB_ENDTRACK, unlike TB_THUMBTRACK, does not carry the
    // position in its message.
    const int position =
        static_cast<int>(SendDlgItemMessageW(m_hwnd, IDC_RATE_TRACKBAR, TBM_GETPOS, 0, 0));
    const double rate = RateOfTrackbarPosition(position);
    // S_FALSE is the filter refusing the value.
    if (m_rateControl != nullptr && m_rateControl->put_Rate(rate) == S_OK) {
        m_currentRate = rate;
        SetDirty();
    }
    // After a refusal m_currentRate is unchanged, so the text returns to the last accepted rate.
    m_editText = FormatRate(m_currentRate);
    // Without the flag the change notification would parse the formatted text and put that to the
    // filter, replacing the trackbar's exact rate with a possibly rounded one.
    m_updating = true;
    SetDlgItemTextA(m_hwnd, IDC_RATE_EDIT, m_editText.c_str());
    m_updating = false;
}

void CDynRateCtrlProperties::ShowHoverText(HWND control) {
    // WM_SETCURSOR arrives with nearly each mouse move, so the string is loaded and drawn again
    // just when the pointer reaches another control.
    if (control == m_hoverControl) {
        return;
    }
    m_hoverControl = control;
    // The hover texts are filed under their control's id; other controls show none.
    const std::string text = LoadModuleString(static_cast<UINT>(GetDlgCtrlID(control)));
    SetDlgItemTextA(m_hwnd, IDC_HOVER_TEXT, text.c_str());
}

INT_PTR CDynRateCtrlProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    switch (message) {
    case WM_SETCURSOR:
        ShowHoverText(reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_HELP:
        ShowHelpForFilter(m_filterName);
        return TRUE;
    case WM_COMMAND:
        // Commands raised while the dialog is being filled go to the base class instead of the
        // handlers.
        if (!m_controlsReady) {
            break;
        }
        switch (LOWORD(wParam)) {
        case IDC_ENABLE_CHECK:
            OnEnableClicked();
            break;
        case IDC_RATE_EDIT:
            OnEditNotification(HIWORD(wParam));
            break;
        default:
            break;
        }
        return FALSE;
    case WM_HSCROLL:
        // TB_THUMBTRACK follows a drag as it happens; TB_ENDTRACK catches the end of moves made by
        // keyboard or by clicking the channel.
        if (LOWORD(wParam) == TB_THUMBTRACK || LOWORD(wParam) == TB_ENDTRACK) {
            OnTrackbarMoved();
        }
        break;
    case WM_DRAWITEM:
        if (wParam == IDC_RATE_SCALE) {
            DrawRateScaleMarks(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                               GetDlgItem(m_hwnd, IDC_RATE_TRACKBAR));
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Just the hover line is coloured; other static controls get the base class's treatment.
        // The returned system brush is not to be deleted.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(m_hwnd, IDC_HOVER_TEXT)) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, HoverTextColour);
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
