#pragma once
#include <windows.h>
#include <unknwn.h>

// Module-wide count of live COM objects; DllCanUnloadNow answers from it.
LONG GetModuleObjectCount();
void IncrementModuleObjectCount();
void DecrementModuleObjectCount();

// The non-delegating IUnknown of an aggregatable object.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Base of every COM object of the module: reference count, aggregation through an
// outer unknown, and the module's object count for its lifetime.
class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(const char* objectName, IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The unknown that outside callers see: the outer one when aggregated.
    IUnknown* GetOwner() const { return m_owner; }
    const char* GetObjectName() const { return m_objectName; }

protected:
    volatile LONG m_refCount = 0;

private:
    // The object's own IUnknown: its non-delegating operations behind a real
    // IUnknown, the identity callers see when it is not aggregated and what an
    // aggregating outer object holds.
    class CIdentity : public IUnknown {
    public:
        explicit CIdentity(CUnknown* object) : m_object(object) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return m_object->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_object->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_object->NonDelegatingRelease(); }

    private:
        CUnknown* m_object;
    };

    CIdentity m_identity{this};
    IUnknown* m_owner;
    const char* m_objectName;
};

// Hands out an interface pointer with a reference, the way QueryInterface must.
HRESULT GetInterface(IUnknown* unknown, void** ppv);

// Declares the delegating IUnknown of a class derived from CUnknown.
#define DECLARE_IUNKNOWN                                                                           \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {                                \
        return GetOwner()->QueryInterface(riid, ppv);                                              \
    }                                                                                              \
    STDMETHODIMP_(ULONG) AddRef() override {                                                       \
        return GetOwner()->AddRef();                                                               \
    }                                                                                              \
    STDMETHODIMP_(ULONG) Release() override {                                                      \
        return GetOwner()->Release();                                                              \
    }
