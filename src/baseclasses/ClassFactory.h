#pragma once
#include <windows.h>
#include <unknwn.h>
#include "baseclasses/FactoryTemplate.h"

// Server locks taken through IClassFactory::LockServer; DllCanUnloadNow answers from it
// together with the module's object count.
LONG GetModuleLockCount();

// The class object of one factory template. Counts itself in the module's object count.
class CClassFactory : public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* factoryTemplate);
    virtual ~CClassFactory();
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // An outer unknown is accepted only together with IID_IUnknown (aggregation rule).
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    const CFactoryTemplate* m_template;
    volatile LONG m_refCount = 0;
};

// DllGetClassObject over a template table: a class factory for the template of `clsid`.
HRESULT GetClassObjectFromTemplates(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                                    REFIID riid, void** ppv);
