#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/Unknown.h"

class CBaseFilter;

// IEnumPins over a CBaseFilter's GetPin numbering. Pins that GetPin answers as null are
// skipped; a change of the filter's pin version puts the enumerator out of sync until Reset.
class CEnumPins : public IEnumPins, public CUnknown {
public:
    // Starts at the first pin, or where `position` stands when it is given (Clone).
    CEnumPins(CBaseFilter* filter, const CEnumPins* position);
    ~CEnumPins() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** clone) override;

private:
    bool InSync() const;

    CBaseFilter* m_filter; // holds a reference
    int m_position = 0;
    LONG m_version = 0;
};
