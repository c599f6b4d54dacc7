#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/EnumeratorBase.h"

class CBaseFilter;

// IEnumPins over a CBaseFilter's GetPin numbering. Pins that GetPin answers as null are
// skipped; a change of the filter's pin version puts the enumerator out of sync until Reset.
class CEnumPins : public CEnumeratorBase<CEnumPins, IEnumPins, CBaseFilter> {
public:
    // Starts at the first pin, or where `position` stands when it is given (Clone).
    CEnumPins(CBaseFilter* filter, const CEnumPins* position);

    static LONG SourceVersion(CBaseFilter* filter);

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
};
