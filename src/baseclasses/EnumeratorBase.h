#pragma once
#include <windows.h>
#include <vfwmsgs.h>
#include <new>
#include <wrl/client.h>

#include "baseclasses/Unknown.h"
#include "platform/ResultMacros.h"

// The common part of an enumerator over the numbered items of a source object (the pins of a
// filter, the media types of a pin): the reference on the source, the position, the source's
// version the enumerator is in sync with, and Reset and Clone. `Derived` adds Next and Skip,
// a constructor `Derived(Source*, const Derived* position)` and
// `static LONG SourceVersion(Source*)`.
template <class Derived, class Interface, class Source>
class CEnumeratorBase : public Interface, public CUnknown {
public:
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        RETURN_HR_IF_NULL(E_POINTER, ppv);
        if (riid == __uuidof(Interface)) {
            return GetInterface(static_cast<Interface*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP Reset() override {
        m_position = 0;
        m_version = Derived::SourceVersion(m_source.Get());
        return S_OK;
    }

    STDMETHODIMP Clone(Interface** clone) override {
        RETURN_HR_IF_NULL(E_POINTER, clone);
        auto* copy = new (std::nothrow) Derived(m_source.Get(), static_cast<const Derived*>(this));
        if (copy == nullptr) {
            *clone = nullptr;
            return E_OUTOFMEMORY;
        }
        return GetInterface(static_cast<Interface*>(copy), reinterpret_cast<void**>(clone));
    }

protected:
    // Starts at the first item, or where `position` stands when it is given (Clone).
    CEnumeratorBase(const char* objectName, Source* source, const CEnumeratorBase* position)
        : CUnknown(objectName, nullptr), m_source(source) {
        if (position != nullptr) {
            m_position = position->m_position;
            m_version = position->m_version;
        } else {
            m_version = Derived::SourceVersion(m_source.Get());
        }
    }

    ~CEnumeratorBase() override = default;

    bool InSync() const { return m_version == Derived::SourceVersion(m_source.Get()); }

    // Checks Next's arguments and the sync state and clears *fetched; S_OK lets Next go on.
    HRESULT BeginNext(const void* items, ULONG count, ULONG* fetched) const {
        RETURN_HR_IF_NULL(E_POINTER, items);
        if (fetched == nullptr && count != 1) {
            return E_INVALIDARG;
        }
        if (fetched != nullptr) {
            *fetched = 0;
        }
        return InSync() ? S_OK : VFW_E_ENUM_OUT_OF_SYNC;
    }

    // Reports how many items Next handed out: S_OK when all that were asked for.
    static HRESULT EndNext(ULONG got, ULONG count, ULONG* fetched) {
        if (fetched != nullptr) {
            *fetched = got;
        }
        return got == count ? S_OK : S_FALSE;
    }

    Microsoft::WRL::ComPtr<Source> m_source;
    int m_position = 0;
    LONG m_version = 0;
};
