#include "baseclasses/EnumMediaTypes.h"

#include <vfwmsgs.h>
#include <new>

#include "baseclasses/BasePin.h"
#include "baseclasses/MediaType.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* position)
    : CUnknown("Media type enumerator", nullptr), m_pin(pin) {
    m_pin->AddRef();
    if (position != nullptr) {
        m_position = position->m_position;
        m_version = position->m_version;
    } else {
        m_version = m_pin->GetMediaTypeVersion();
    }
}

CEnumMediaTypes::~CEnumMediaTypes() {
    m_pin->Release();
}

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IEnumMediaTypes) {
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::InSync() const {
    return m_version == m_pin->GetMediaTypeVersion();
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) {
        return E_POINTER;
    }
    if (fetched == nullptr && count != 1) {
        return E_INVALIDARG;
    }
    if (fetched != nullptr) {
        *fetched = 0;
    }
    if (!InSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        if (m_pin->GetMediaType(m_position, &type) != S_OK) {
            break;
        }
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (copy == nullptr) {
            // Hand back nothing rather than part of the request.
            for (ULONG i = 0; i < got; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            m_position -= static_cast<int>(got);
            return E_OUTOFMEMORY;
        }
        types[got++] = copy;
        ++m_position;
    }
    if (fetched != nullptr) {
        *fetched = got;
    }
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
    if (!InSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    for (; count > 0; --count) {
        CMediaType type;
        if (m_pin->GetMediaType(m_position, &type) != S_OK) {
            return S_FALSE;
        }
        ++m_position;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
    m_position = 0;
    m_version = m_pin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** clone) {
    if (clone == nullptr) {
        return E_POINTER;
    }
    auto* copy = new (std::nothrow) CEnumMediaTypes(m_pin, this);
    if (copy == nullptr) {
        *clone = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMediaTypes*>(copy), reinterpret_cast<void**>(clone));
}
