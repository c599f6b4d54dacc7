/*
 * Shows the filter's property pages in a dialog without a host application. It creates a new
 * filter through the module's own class factories, asks it for its page list and hands both to
 * ShowPropertyFrame with a function that creates the pages.
 */
#include "module/ConfigurationFrame.h"

#include <ocidl.h>
#include <strmif.h>
#include <wrl/client.h>

#include "module/ModuleServer.h"
#include "module/PropertyFrame.h"
#include "platform/ComBoundary.h"
#include "platform/ComInitScope.h"
#include "common/FilterName.h"
#include "common/Guids.h"

using Microsoft::WRL::ComPtr;

namespace {

// The page list from ISpecifyPropertyPages, freed with the scope.
struct CPageList {
    // Starts out empty so that the destructor frees a null pointer, which is harmless, if GetPages
    // fails.
    CAUUID pages = {};
    ~CPageList() { CoTaskMemFree(pages.pElems); }
};

// Asks the module for the factory directly, without CoCreateInstance and its registry lookup.
HRESULT CreateModuleObject(REFCLSID clsid, REFIID riid, void** object) {
    ComPtr<IClassFactory> factory;
    const HRESULT hr = GetModuleClassObject(clsid, IID_IClassFactory,
                                            reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, riid, object);
}

// The pages come from this module: it need not be registered.
HRESULT CreateModulePage(REFCLSID clsid, IPropertyPage** page) {
    return CreateModuleObject(clsid, IID_IPropertyPage, reinterpret_cast<void**>(page));
}

} // namespace

HRESULT ShowConfigurationFrame(HWND owner) {
    // Declared first so that it is destroyed last, after the interface pointers below are
    // released.
    CComInitScope com;
    ComPtr<IUnknown> filter;
    HRESULT hr = CreateModuleObject(CLSID_QMVDynRateCtrl, IID_IUnknown,
                                    reinterpret_cast<void**>(filter.GetAddressOf()));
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
    return CallAtComBoundary([&] {
        return ShowPropertyFrame(owner, kFilterWideName, filter.Get(), list.pages,
                                 CreateModulePage);
    });
}
