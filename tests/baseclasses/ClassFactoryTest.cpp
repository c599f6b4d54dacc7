/*
 * Tests the class factory that builds COM objects from a table of templates: lookup by class id,
 * creation, aggregation, module counts and use by the COM runtime. Small creator functions stand
 * for the outcomes a creation can have, and FactoryFor wraps a single template in a factory. Leaks
 * are found by comparing the module's object count before and after, so the point at which the
 * first count is taken matters. The creation counter and the throw switch are static and shared,
 * so tests set them before relying on them.
 */
#include <objbase.h>
#include <vfwmsgs.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <new>

#include "baseclasses/ClassFactory.h"
#include "baseclasses/FactoryTemplate.h"

using Microsoft::WRL::ComPtr;

namespace {

// {9D3B0C61-2F4E-4E7A-8C15-6A2B1F0E9D44}
constexpr CLSID kTestClassId = {
    0x9d3b0c61, 0x2f4e, 0x4e7a, {0x8c, 0x15, 0x6a, 0x2b, 0x1f, 0x0e, 0x9d, 0x44}};
// {9D3B0C61-2F4E-4E7A-8C15-6A2B1F0E9D45}
constexpr CLSID kOtherClassId = {
    0x9d3b0c61, 0x2f4e, 0x4e7a, {0x8c, 0x15, 0x6a, 0x2b, 0x1f, 0x0e, 0x9d, 0x45}};

// Raised only by CreateTestObject, so a test can tell a request refused before creation from one
// refused after it.
int g_creations = 0;

// A creatable class answering IPersist with its class id.
class TestObject : public IPersist, public CUnknown {
public:
    explicit TestObject(IUnknown* outer) : CUnknown("test object", outer) {}
    // The IUnknown methods that interface callers reach go to the outer object when there is one;
    // the aggregation test relies on this.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IPersist) {
            // The cast picks the IPersist base, since the object's two bases have different
            // addresses.
            return GetInterface(static_cast<IPersist*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kTestClassId;
        return S_OK;
    }
};

// Leaves the result code alone, so the caller's initial value stands; failed memory shows as null
// instead of an exception.
CUnknown* CreateTestObject(IUnknown* outer, HRESULT*) {
    ++g_creations;
    return new (std::nothrow) TestObject(outer);
}
// Gives neither object nor reason; the factory is expected to answer E_OUTOFMEMORY for it.
CUnknown* CreateNothing(IUnknown*, HRESULT*) {
    return nullptr;
}
CUnknown* CreateNothingWithReason(IUnknown*, HRESULT* phr) {
    *phr = E_ACCESSDENIED;
    return nullptr;
}
// Reports a failure yet still returns an object, which the factory then has to destroy.
CUnknown* CreateBrokenObject(IUnknown* outer, HRESULT* phr) {
    *phr = VFW_E_WRONG_STATE;
    return new (std::nothrow) TestObject(outer);
}

// Uses EXPECT because a fatal assertion can't be used in a function that returns a value; after a
// failure the result may be null.
ComPtr<IClassFactory> FactoryFor(const CFactoryTemplate& factoryTemplate) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(GetClassObjectFromTemplates(&factoryTemplate, 1, *factoryTemplate.m_ClsID,
                                          IID_IClassFactory,
                                          reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    return factory;
}

// An outer object that counts its references and answers only IUnknown.
class CountingOuter : public IUnknown {
public:
    // Starts at 0 and never deletes the object, so the outer can live on the stack and `refs` is
    // exactly the number of references held on it.
    LONG refs = 0;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

// Made only through CreateInstance<T>; its constructor fails as it is told.
class PrivateObject : public CUnknown {
public:
    static bool s_throw;

private:
    // Private, with the CreateInstance specialization as friend, so that template is the only
    // outside code that can build one. The throw comes after the CUnknown base is built, so
    // unwinding has to undo the base's module count.
    PrivateObject(IUnknown* outer, HRESULT* phr) : CUnknown("private object", outer) {
        if (s_throw) {
            throw std::bad_alloc();
        }
        *phr = S_FALSE; // reaches the caller untouched
    }
    friend CUnknown* CreateInstance<PrivateObject>(IUnknown* outer, HRESULT* phr);
};
bool PrivateObject::s_throw = false;

// The class most tests want stands second, so a lookup has to get past an entry that doesn't
// match.
const CFactoryTemplate kTemplates[] = {
    {L"Other", &kOtherClassId, CreateNothing, nullptr, nullptr},
    {L"Test object", &kTestClassId, CreateTestObject, nullptr, nullptr},
};

} // namespace

TEST(ClassFactory, CreatesTheTemplatesObjectForTheAskedInterface) {
    ComPtr<IClassFactory> factory = FactoryFor(kTemplates[1]);
    ComPtr<IPersist> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist,
                                      reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(object->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kTestClassId);
}

TEST(ClassFactory, CreationFailuresAreAnsweredAndNothingIsLeftAlive) {
    struct Case {
        const char* what;
        LPFNNewCOMObject create;
        // A reference member; it may outlive the initializer because the IIDs are global
        // constants.
        REFIID riid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no object", CreateNothing, IID_IPersist, E_OUTOFMEMORY},
        {"no object with a reason", CreateNothingWithReason, IID_IPersist, E_ACCESSDENIED},
        {"object with a failure", CreateBrokenObject, IID_IPersist, VFW_E_WRONG_STATE},
        {"interface not offered", CreateTestObject, IID_IStream, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CFactoryTemplate factoryTemplate{L"case", &kTestClassId, c.create, nullptr, nullptr};
        ComPtr<IClassFactory> factory = FactoryFor(factoryTemplate);
        // Taken after the factory is made, because the factory counts as a module object too.
        const LONG before = GetModuleObjectCount();
        // Starts out non-null, so the null check below proves that the failing call cleared it.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(nullptr, c.riid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(GetModuleObjectCount(), before);
    }
}

TEST(ClassFactory, AnOuterUnknownIsTakenOnlyWithIUnknown) {
    ComPtr<IClassFactory> factory = FactoryFor(kTemplates[1]);
    CountingOuter outer;
    g_creations = 0;
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersist, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    // The refusal has to come before the creator is called, not after a failed query.
    EXPECT_EQ(g_creations, 0);

    // Aggregated: the answer is the inner object's own unknown; its interfaces count on the
    // outer object.
    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK);
    // The reference returned counts on the inner object itself. If it counted on the outer, the
    // two could keep each other alive.
    EXPECT_EQ(outer.refs, 0);
    IPersist* persist = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(outer.refs, 1);
    persist->Release();
    EXPECT_EQ(outer.refs, 0);
    // Counted while the inner object still lives; releasing its last reference must lower the
    // count by exactly one.
    const LONG alive = GetModuleObjectCount();
    inner->Release();
    EXPECT_EQ(GetModuleObjectCount(), alive - 1);
}

TEST(ClassFactory, LockServerCountsTheModulesLocks) {
    ComPtr<IClassFactory> factory = FactoryFor(kTemplates[1]);
    // Compared as a difference, since the lock count belongs to the whole module. The locks are
    // undone in pairs, so none is left for later tests.
    const LONG before = GetModuleLockCount();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(GetModuleLockCount(), before + 2);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(GetModuleLockCount(), before);
}

TEST(ClassFactory, TheFactoryItselfCountsAsAnObjectOfTheModule) {
    // Here the count is taken before the factory exists, so that the factory itself shows up as
    // the one extra object.
    const LONG before = GetModuleObjectCount();
    ComPtr<IClassFactory> factory = FactoryFor(kTemplates[1]);
    EXPECT_EQ(GetModuleObjectCount(), before + 1);
    factory.Reset();
    EXPECT_EQ(GetModuleObjectCount(), before);
}

TEST(ClassFactory, GetClassObjectFindsTheTemplateByClassId) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObjectFromTemplates(kTemplates, 2, kTestClassId, IID_IUnknown,
                                          reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    ComPtr<IPersist> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist,
                                      reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);

    void* none = reinterpret_cast<void*>(1);
    // An interface id serves as a class id that no template carries. The next call uses a known
    // class but an interface the factory lacks, which must give a different error.
    EXPECT_EQ(GetClassObjectFromTemplates(kTemplates, 2, IID_IPersist, IID_IClassFactory, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    none = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetClassObjectFromTemplates(kTemplates, 2, kTestClassId, IID_IPersist, &none),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(GetClassObjectFromTemplates(kTemplates, 2, kTestClassId, IID_IClassFactory, nullptr),
              E_POINTER);
}

// The platform's COM runtime creates objects through the factory once it is registered.
TEST(ClassFactory, ComCreatesThroughTheRegisteredFactory) {
    ComPtr<IClassFactory> factory = FactoryFor(kTemplates[1]);
    DWORD cookie = 0;
    // Registering makes the class known to COM in this process without a registry entry. COM must
    // already be initialized on this thread.
    ASSERT_EQ(CoRegisterClassObject(kTestClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ComPtr<IPersist> object;
    EXPECT_EQ(CoCreateInstance(kTestClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    ASSERT_TRUE(object);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(object->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kTestClassId);
    // Ends the registration and with it COM's hold on the factory, which would otherwise still
    // count as a module object.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(ClassFactory, CreateInstanceTemplateBuildsTheObjectOrLeavesNothingBehind) {
    const LONG before = GetModuleObjectCount();
    PrivateObject::s_throw = false;
    HRESULT hr = S_OK;
    CUnknown* object = CreateInstance<PrivateObject>(nullptr, &hr);
    ASSERT_NE(object, nullptr);
    // S_FALSE set by the constructor must arrive unchanged; success codes are not flattened to
    // S_OK.
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(GetModuleObjectCount(), before + 1);
    // CreateInstance hands out the object before anyone holds a reference, so it is deleted
    // directly.
    delete object;

    PrivateObject::s_throw = true;
    hr = S_OK;
    EXPECT_EQ(CreateInstance<PrivateObject>(nullptr, &hr), nullptr);
    // The exception must not leave CreateInstance; it becomes a null result and this code.
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(GetModuleObjectCount(), before);
    EXPECT_EQ(CreateInstance<PrivateObject>(nullptr, nullptr), nullptr); // no place for the code
    // The switch is static, so it is put back for whatever runs next in the process.
    PrivateObject::s_throw = false;
}
