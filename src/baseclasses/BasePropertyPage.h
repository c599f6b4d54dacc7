#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include "baseclasses/Unknown.h"

// IPropertyPage around a dialog resource of the module. Derived pages react through the
// hooks: OnConnect/OnDisconnect when the frame hands over or takes back the object,
// OnActivate/OnDeactivate around the dialog's life, OnApplyChanges on Apply while dirty,
// and OnReceiveMessage for every dialog message. A hook that runs out of memory answers
// E_OUTOFMEMORY to the frame.
class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    CBasePropertyPage(const char* name, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPropertyPage
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpFolder) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

protected:
    virtual HRESULT OnConnect(IUnknown* object);
    virtual HRESULT OnDisconnect();
    virtual HRESULT OnActivate();
    virtual HRESULT OnDeactivate();
    virtual HRESULT OnApplyChanges();
    // Answers what a dialog procedure answers: FALSE leaves the message to the dialog manager.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Marks the page dirty and tells the frame, so that it enables Apply.
    void SetDirty();

    HWND m_hwnd = nullptr;
    Microsoft::WRL::ComPtr<IPropertyPageSite> m_pPageSite;
    bool m_bDirty = false;
    bool m_bObjectSet = false;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    SIZE MeasureDialog() const;

    const int m_dialogId;
    const int m_titleId;
};
