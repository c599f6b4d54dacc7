/*
 * Walks a pin's media types by asking GetMediaType for one position after another until it answers
 * something other than S_OK, which ends the list. Next and Skip first check that the pin's type
 * version still matches.
 */
#include "baseclasses/EnumMediaTypes.h"

#include "baseclasses/BasePin.h"
#include "baseclasses/MediaType.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* position)
    : CEnumeratorBase("Media type enumerator", pin, position) {}

LONG CEnumMediaTypes::SourceVersion(CBasePin* pin) {
    return pin->GetMediaTypeVersion();
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    const HRESULT ready = BeginNext(types, count, fetched);
    if (ready != S_OK) {
        return ready;
    }
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        if (m_source->GetMediaType(m_position, &type) != S_OK) {
            break;
        }
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (copy == nullptr) {
            // Hand back nothing rather than part of the request.
            for (ULONG i = 0; i < got; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            // Rewinds so that a retry starts at the same type: from position 2 with 3 copies made,
            // 5 goes back to 2.
            m_position -= static_cast<int>(got);
            return E_OUTOFMEMORY;
        }
        types[got++] = copy;
        ++m_position;
    }
    return EndNext(got, count, fetched);
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
    if (!InSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    for (; count > 0; --count) {
        CMediaType type;
        if (m_source->GetMediaType(m_position, &type) != S_OK) {
            // The types already passed stay skipped; the position rests on the first one that
            // GetMediaType did not deliver.
            return S_FALSE;
        }
        ++m_position;
    }
    return S_OK;
}
