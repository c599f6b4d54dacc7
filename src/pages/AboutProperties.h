#pragma once
#include <windows.h>
#include <string>

#include "baseclasses/BasePropertyPage.h"
#include "baseclasses/Unknown.h"

// The About page: the filter's display name, the maker's notice and a link line that
// opens the maker's web site. It changes nothing in the filter.
class CAboutProperties : public CBasePropertyPage {
public:
    // A page whose link names the product `productTag`, a text that outlives the page.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr, const char* productTag);

    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP Help(LPCOLESTR helpFolder) override;

private:
    CAboutProperties(IUnknown* outer, const char* productTag);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnSetCursor(HWND underPointer, UINT mouseMessage);

    HCURSOR m_previousCursor = nullptr;
    bool m_handShown = false;
    bool m_pressed = false;
    const char* m_productTag;
    std::string m_displayName;
    std::string m_helpName;
    std::string m_linkAddress;
};
