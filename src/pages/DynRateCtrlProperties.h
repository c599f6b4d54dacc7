#pragma once
#include <windows.h>
#include <string>
#include <wrl/client.h>

#include "baseclasses/BasePropertyPage.h"
#include "common/Guids.h"
#include "pages/RatePageDescription.h"

// The rate-control page: edits the filter's enable flag and rate with a check box, an edit
// box and a trackbar, and puts every change to the filter at once. Apply commits the
// settings to the registry; closing without Apply puts back the values of the connection
// or the last Apply.
class CDynRateCtrlProperties : public CBasePropertyPage {
public:
    // A page for the filter `description` describes; the description outlives the page.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr,
                                    const CRatePageDescription& description);

    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP Help(LPCOLESTR helpFolder) override;

private:
    CDynRateCtrlProperties(IUnknown* outer, const CRatePageDescription& page);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    void RefreshControls();
    void MoveTrackbarTo(double rate);
    void PutRate(double rate);
    void OnEnableClicked();
    void OnEditNotification(WORD code);
    void OnTrackbarMoved();
    void ShowHoverText(HWND control);

    HWND m_hoverControl = nullptr;
    bool m_controlsReady = false;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_rateControl;
    Microsoft::WRL::ComPtr<IQMMCommon> m_common;
    VARIANT_BOOL m_currentEnable = VARIANT_FALSE;
    std::string m_editText;
    bool m_updating = false;
    bool m_checkGuard = false;
    VARIANT_BOOL m_savedEnable = VARIANT_FALSE;
    double m_savedRate = 0.0;
    double m_currentRate = 0.0;
    double m_rateAtFocus = 0.0;
    const CRatePageDescription& m_page;
    std::string m_filterName;
};
