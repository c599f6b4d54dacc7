#pragma once
#include <windows.h>
#include <ocidl.h>

// The frame's side of one property page: a page that turns dirty enables the frame's Apply
// button. Lives as long as the page holds it.
class CPageSite final : public IPropertyPageSite {
public:
    CPageSite() = default;
    CPageSite(const CPageSite&) = delete;
    CPageSite& operator=(const CPageSite&) = delete;

    // The property sheet page that holds the page's dialog, or nullptr once it is gone.
    void SetSheetPage(HWND sheetPage) { m_sheetPage = sheetPage; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP OnStatusChange(DWORD flags) override;
    STDMETHODIMP GetLocaleID(LCID* localeId) override;
    STDMETHODIMP GetPageContainer(IUnknown** container) override;
    STDMETHODIMP TranslateAccelerator(MSG* message) override;

private:
    ~CPageSite() = default;

    LONG m_references = 1;
    HWND m_sheetPage = nullptr;
};
