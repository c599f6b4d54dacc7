/*
 * Gives a property page the site it reports to, a reference-counted COM object. Its main work is
 * to turn a page's dirty status into a PSM_CHANGED message for the property sheet. The sheet page
 * window can go away while the page still holds the site, so forwarding depends on the stored
 * handle.
 */
#include "module/PageSite.h"

#include <commctrl.h>
#include <prsht.h>

STDMETHODIMP CPageSite::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPageSite::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

STDMETHODIMP_(ULONG) CPageSite::Release() {
    // The count starts at one for the creator. The result is kept in a local because the member is
    // gone after the delete.
    const LONG references = InterlockedDecrement(&m_references);
    if (references == 0) {
        delete this;
    }
    return static_cast<ULONG>(references);
}

STDMETHODIMP CPageSite::OnStatusChange(DWORD flags) {
    if ((flags & PROPPAGESTATUS_DIRTY) != 0 && m_sheetPage != nullptr) {
        SendMessageW(GetParent(m_sheetPage), PSM_CHANGED, reinterpret_cast<WPARAM>(m_sheetPage), 0);
    }
    return S_OK;
}

STDMETHODIMP CPageSite::GetLocaleID(LCID* localeId) {
    if (localeId == nullptr) {
        return E_POINTER;
    }
    *localeId = GetUserDefaultLCID();
    return S_OK;
}

STDMETHODIMP CPageSite::GetPageContainer(IUnknown** container) {
    if (container == nullptr) {
        return E_POINTER;
    }
    *container = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CPageSite::TranslateAccelerator(MSG* /*message*/) {
    return E_NOTIMPL;
}
