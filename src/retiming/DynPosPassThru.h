#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/PosPassThru.h"

class CRateEngine;

// Seeking of the filter's output pin: passes every call upstream and, while the
// filter is enabled, converts positions, stop times and durations between the
// application's (output) time and upstream's (input) time.
class CDynPosPassThru : public CPosPassThru {
public:
    CDynPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* pin,
                    CRateEngine& engine);

    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;

    // Trace name of a time format; null stands for the last format set.
    const char* TimeFormatName(const GUID* format) const;

private:
    // How one SetPositions call maps its positions: not at all (disabled, or frames), with
    // the mapping in force (the current position stays), or with the mapping of the
    // segment the seek starts.
    enum class Mapping { None, InForce, Seek };

    bool IsFilterEnabled() const;
    LONGLONG ToUpstream(LONGLONG time) const;
    LONGLONG ToDownstream(LONGLONG time) const;
    Mapping MappingFor(DWORD currentFlags) const;
    // A requested position in upstream time, and an upstream position as the caller is told
    // it; `rate` is the effective rate, for the seek mapping.
    LONGLONG RequestUpstream(LONGLONG time, Mapping mapping, double rate) const;
    LONGLONG AnswerCaller(LONGLONG time, Mapping mapping, double rate) const;
    bool InMediaTimeFormat() const { return !m_frameFormat; }

    char m_timeFormatName[128] = "";
    CRateEngine& m_engine;
    bool m_frameFormat = false;
};
