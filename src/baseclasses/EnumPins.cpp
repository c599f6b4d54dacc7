#include "baseclasses/EnumPins.h"

#include <vfwmsgs.h>
#include <new>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* position)
    : CUnknown("Pin enumerator", nullptr), m_filter(filter) {
    m_filter->AddRef();
    if (position != nullptr) {
        m_position = position->m_position;
        m_version = position->m_version;
    } else {
        m_version = m_filter->GetPinVersion();
    }
}

CEnumPins::~CEnumPins() {
    m_filter->Release();
}

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IEnumPins) {
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::InSync() const {
    return m_version == m_filter->GetPinVersion();
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (pins == nullptr) {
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
    const int pinCount = m_filter->GetPinCount();
    while (got < count && m_position < pinCount) {
        CBasePin* pin = m_filter->GetPin(m_position++);
        if (pin == nullptr) {
            continue;
        }
        pins[got] = pin;
        pin->AddRef();
        ++got;
    }
    if (fetched != nullptr) {
        *fetched = got;
    }
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    if (!InSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    const int pinCount = m_filter->GetPinCount();
    const int left = pinCount > m_position ? pinCount - m_position : 0;
    if (count > static_cast<ULONG>(left)) {
        m_position = pinCount;
        return S_FALSE;
    }
    m_position += static_cast<int>(count);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    m_position = 0;
    m_version = m_filter->GetPinVersion();
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** clone) {
    if (clone == nullptr) {
        return E_POINTER;
    }
    auto* copy = new (std::nothrow) CEnumPins(m_filter, this);
    if (copy == nullptr) {
        *clone = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumPins*>(copy), reinterpret_cast<void**>(clone));
}
