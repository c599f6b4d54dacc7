/*
 * Builds a filter straight from the module's own class table, asks it for its property pages and
 * shows them in a frame that gets each page from the same table. A step that fails before the
 * frame opens ends the call with its HRESULT.
 */
#include "module/ConfigurationFrame.h"

#include <strmif.h>
#include <ocidl.h>
#include <wrl/client.h>

#include "module/ModuleServer.h"
#include "module/PropertyFrame.h"
#include "platform/ComBoundary.h"
#include "platform/ComInitScope.h"

using Microsoft::WRL::ComPtr;

namespace {

// The page list from ISpecifyPropertyPages, freed with the scope.
struct CPageList {
    // Zeroed at the start, so the destructor also holds when GetPages was never reached or failed:
    // CoTaskMemFree ignores null.
    CAUUID pages = {};
    ~CPageList() { CoTaskMemFree(pages.pElems); }
};

HRESULT CreateModuleObject(const CModuleDescription& module, REFCLSID clsid, REFIID riid,
                           void** object) {
    ComPtr<IClassFactory> factory;
    const HRESULT hr = GetModuleClassObject(module, clsid, IID_IClassFactory,
                                            reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, riid, object);
}

} // namespace

HRESULT ShowConfigurationFrame(const CModuleDescription& module, HWND owner) {
    const CFactoryTemplate* filterTemplate = module.FilterTemplate();
    if (filterTemplate == nullptr) {
        return E_UNEXPECTED;
    }
    // Declared ahead of the COM pointers, so it is destroyed after they have released their
    // objects.
    CComInitScope com;
    ComPtr<IUnknown> filter;
    HRESULT hr = CreateModuleObject(module, *filterTemplate->m_ClsID, IID_IUnknown,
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
        // The pages come from this module: it need not be registered.
        return ShowPropertyFrame(owner, filterTemplate->m_Name, filter.Get(), list.pages,
                                 [&module](REFCLSID clsid, IPropertyPage** page) {
                                     // Capturing the module by reference holds because the frame
                                     // call returns only once the frame has closed.
                                     return CreateModuleObject(module, clsid, IID_IPropertyPage,
                                                               reinterpret_cast<void**>(page));
                                 });
    });
}
