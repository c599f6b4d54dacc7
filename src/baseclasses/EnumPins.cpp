/*
 * Lists a filter's pins by number, from the current position up to GetPinCount, and refuses once
 * the filter's pin version has changed.
 */
#include "baseclasses/EnumPins.h"

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* position)
    : CEnumeratorBase("Pin enumerator", filter, position) {}

LONG CEnumPins::SourceVersion(CBaseFilter* filter) {
    return filter->GetPinVersion();
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    const HRESULT ready = BeginNext(pins, count, fetched);
    if (ready != S_OK) {
        return ready;
    }
    ULONG got = 0;
    const int pinCount = m_source->GetPinCount();
    while (got < count && m_position < pinCount) {
        // The position advances for a null pin too, so the loop passes it without counting it
        // towards the request.
        CBasePin* pin = m_source->GetPin(m_position++);
        if (pin == nullptr) {
            continue;
        }
        pins[got] = pin;
        // This reference belongs to the caller, who must release it.
        pin->AddRef();
        ++got;
    }
    return EndNext(got, count, fetched);
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    if (!InSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    const int pinCount = m_source->GetPinCount();
    const int left = pinCount > m_position ? pinCount - m_position : 0;
    // With 3 pins and position 1, 2 are left: Skip(2) answers S_OK, Skip(3) stops at 3 with
    // S_FALSE.
    if (count > static_cast<ULONG>(left)) {
        m_position = pinCount;
        return S_FALSE;
    }
    m_position += static_cast<int>(count);
    return S_OK;
}
