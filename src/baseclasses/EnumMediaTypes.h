#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/Unknown.h"

class CBasePin;

// IEnumMediaTypes over a CBasePin's GetMediaType positions. The types handed out are task
// memory copies (free them with DeleteMediaType). A change of the pin's media type version
// puts the enumerator out of sync until Reset.
class CEnumMediaTypes : public IEnumMediaTypes, public CUnknown {
public:
    // Starts at the first type, or where `position` stands when it is given (Clone).
    CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* position);
    ~CEnumMediaTypes() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

private:
    bool InSync() const;

    CBasePin* m_pin; // holds a reference
    int m_position = 0;
    LONG m_version = 0;
};
