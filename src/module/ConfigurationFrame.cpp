#include "module/ConfigurationFrame.h"

#include <ocidl.h>
#include <olectl.h>
#include <strmif.h>
#include <wrl/client.h>

#include <vector>

#include "module/ModuleServer.h"
#include "platform/ComInitScope.h"
#include "common/FilterName.h"
#include "common/Guids.h"

using Microsoft::WRL::ComPtr;

namespace {

// The page classes offered to COM in this process while the frame is open.
class CPageClassRegistrations {
public:
    CPageClassRegistrations() = default;
    ~CPageClassRegistrations() {
        for (const DWORD cookie : m_cookies) {
            CoRevokeClassObject(cookie);
        }
    }
    CPageClassRegistrations(const CPageClassRegistrations&) = delete;
    CPageClassRegistrations& operator=(const CPageClassRegistrations&) = delete;

    HRESULT Add(REFCLSID clsid) {
        ComPtr<IUnknown> factory;
        HRESULT hr = GetModuleClassObject(clsid, IID_IUnknown,
                                          reinterpret_cast<void**>(factory.GetAddressOf()));
        if (FAILED(hr)) {
            return hr;
        }
        DWORD cookie = 0;
        hr = CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie);
        if (FAILED(hr)) {
            return hr;
        }
        m_cookies.push_back(cookie);
        return S_OK;
    }

private:
    std::vector<DWORD> m_cookies;
};

// The page list from ISpecifyPropertyPages, freed with the scope.
struct CPageList {
    CAUUID pages = {};
    ~CPageList() { CoTaskMemFree(pages.pElems); }
};

HRESULT CreateFilter(ComPtr<IUnknown>* filter) {
    ComPtr<IClassFactory> factory;
    HRESULT hr = GetModuleClassObject(CLSID_QMVDynRateCtrl, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
}

} // namespace

HRESULT ShowConfigurationFrame(HWND owner) {
    CComInitScope com;
    ComPtr<IUnknown> filter;
    HRESULT hr = CreateFilter(&filter);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<ISpecifyPropertyPages> specify;
    hr = filter.As(&specify);
    if (FAILED(hr)) {
        return hr;
    }
    CPageList list;
    hr = specify->GetPages(&list.pages);
    if (FAILED(hr)) {
        return hr;
    }
    CPageClassRegistrations registrations;
    for (ULONG i = 0; i < list.pages.cElems; ++i) {
        hr = registrations.Add(list.pages.pElems[i]);
        if (FAILED(hr)) {
            return hr;
        }
    }
    IUnknown* objects[] = {filter.Get()};
    return OleCreatePropertyFrame(owner, 0, 0, kFilterWideName, 1, objects, list.pages.cElems,
                                  list.pages.pElems, GetUserDefaultLCID(), 0, nullptr);
}
