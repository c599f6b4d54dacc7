#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/EnumeratorBase.h"

class CBasePin;

// IEnumMediaTypes over a CBasePin's GetMediaType positions. The types handed out are task
// memory copies (free them with DeleteMediaType). A change of the pin's media type version
// puts the enumerator out of sync until Reset.
class CEnumMediaTypes : public CEnumeratorBase<CEnumMediaTypes, IEnumMediaTypes, CBasePin> {
public:
    // Starts at the first type, or where `position` stands when it is given (Clone).
    CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* position);

    static LONG SourceVersion(CBasePin* pin);

    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
};
