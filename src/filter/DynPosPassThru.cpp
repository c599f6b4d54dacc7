/*
 * Puts the rate filter's time conversion between the application's seeking calls and the base
 * class that forwards them upstream. Results are converted on the way back; SetPositions and
 * ConvertTimeFormat also convert what goes in. SetTimeFormat decides through m_frameFormat whether
 * the position calls deal in time at all, as frame numbers are not re-timed. SetPositions also
 * keeps the requested position, from which GetCurrentPosition later measures. The arithmetic is
 * left to the filter and its engine, so a change of rate needs no update here.
 */
#include "filter/DynPosPassThru.h"

#include <uuids.h>

#include <cstring>

#include "common/Guids.h"
#include "diag/Trace.h"
#include "filter/DynRateCtrl.h"
#include "filter/TimeArithmetic.h"
#include "platform/ResultMacros.h"

namespace {

struct NamedTimeFormat {
    const GUID* format;
    const char* name;
};

const NamedTimeFormat kTimeFormatNames[] = {
    {&TIME_FORMAT_NONE, "NONE"},
    {&TIME_FORMAT_FRAME, "FRAME"},
    {&TIME_FORMAT_BYTE, "BYTE"},
    {&TIME_FORMAT_SAMPLE, "SAMPLE"},
    {&TIME_FORMAT_FIELD, "FIELD"},
    {&TIME_FORMAT_MEDIA_TIME, "MEDIA_TIME"},
    {&TIME_FORMAT_MEDIA_TIME_ABSOLUTE, "MEDIA_TIME_ABSOLUTE"},
};

// Null matches nothing, so the callers that accept only listed formats refuse a null pointer
// without a check of their own.
bool IsFormat(const GUID* format, const GUID& expected) {
    return format != nullptr && *format == expected;
}

} // namespace

CDynPosPassThru::CDynPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* pin,
                                 CDynRateCtrl* filter)
    : CPosPassThru(name, outer, phr, pin), m_filter(filter) {}

const char* CDynPosPassThru::TimeFormatName(const GUID* format) const {
    if (format == nullptr) {
        // The returned pointer refers to the member buffer here, so its text changes with the next
        // accepted SetTimeFormat; the table names below are constants.
        return m_timeFormatName[0] != '\0' ? m_timeFormatName : "(default)";
    }
    for (const NamedTimeFormat& entry : kTimeFormatNames) {
        if (*format == *entry.format) {
            return entry.name;
        }
    }
    return "UNKNOWN";
}

bool CDynPosPassThru::IsFilterEnabled() const {
    VARIANT_BOOL enable = VARIANT_FALSE;
    // A failed query counts as disabled, which leaves times unconverted. The flag is asked for at
    // every conversion, so switching the filter takes effect with the next call.
    return SUCCEEDED(m_filter->get_Enable(&enable)) && enable == VARIANT_TRUE;
}

LONGLONG CDynPosPassThru::ToUpstream(LONGLONG time) const {
    return IsFilterEnabled() ? m_filter->OutputToInputTime(time) : time;
}

LONGLONG CDynPosPassThru::ToDownstream(LONGLONG time) const {
    return IsFilterEnabled() ? m_filter->InputToOutputTime(time) : time;
}

// The segment a seek starts arrives later from the source's thread; until then the engine
// holds the previous one. That new segment maps its start to the start divided by the
// rate, so a position written back after a seek is converted that way, never below 0.
LONGLONG CDynPosPassThru::ToSeekSegment(LONGLONG time) const {
    // Dividing gives the segment's time scale: at an effective rate of 2, an upstream position of
    // 600,000,000 units (60 s) becomes 300,000,000 (30 s), while -20,000,000 becomes -10,000,000
    // and is then raised to 0.
    const REFERENCE_TIME converted =
        TruncateToTime(static_cast<double>(time) / m_filter->Engine().EffectiveRate());
    return converted < 0 ? 0 : converted;
}

STDMETHODIMP CDynPosPassThru::GetCapabilities(DWORD* capabilities) {
    const HRESULT hr = CPosPassThru::GetCapabilities(capabilities);
    // The trace follows the base call, so it shows the mask as the base class left it. A null
    // pointer skips only the trace; the base class's result is still returned.
    if (capabilities != nullptr) {
        TracePrint("\nCDynPosPassThru::GetCapabilities >> CAPS: %08.8x", *capabilities);
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::CheckCapabilities(DWORD* capabilities) {
    const HRESULT hr = CPosPassThru::CheckCapabilities(capabilities);
    if (capabilities != nullptr) {
        TracePrint("\nCDynPosPassThru::CheckCapabilities >> CAPS: %08.8x", *capabilities);
    }
    return hr;
}

// Media time and frames are always offered; upstream is not asked.
STDMETHODIMP CDynPosPassThru::IsFormatSupported(const GUID* format) {
    if (IsFormat(format, TIME_FORMAT_MEDIA_TIME) || IsFormat(format, TIME_FORMAT_FRAME)) {
        return S_OK;
    }
    TracePrint("\nCDynPosPassThru::IsFormatSupported >> Format: %s returned S_FALSE",
               TimeFormatName(format));
    return S_FALSE;
}

STDMETHODIMP CDynPosPassThru::SetTimeFormat(const GUID* format) {
    const bool frames = IsFormat(format, TIME_FORMAT_FRAME);
    // Every other format, null included, is refused before the base class is called, so the
    // current format stays in force upstream and here.
    if (!frames && !IsFormat(format, TIME_FORMAT_MEDIA_TIME)) {
        TracePrint("\nCDynPosPassThru::SetTimeFormat >> Format: %s returning S_FALSE",
                   TimeFormatName(format));
        return S_FALSE;
    }
    const HRESULT hr = CPosPassThru::SetTimeFormat(format);
    const char* name = TimeFormatName(format);
    strncpy(m_timeFormatName, name, sizeof(m_timeFormatName) - 1);
    m_timeFormatName[sizeof(m_timeFormatName) - 1] = '\0';
    // The conversions switch between frames and time only once the base class has accepted the
    // format; otherwise they would treat values in the old unit as the new one.
    if (hr == S_OK) {
        m_frameFormat = frames;
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::GetDuration(LONGLONG* duration) {
    RETURN_HR_IF_NULL(E_POINTER, duration);
    const HRESULT hr = CPosPassThru::GetDuration(duration);
    // The filter adjusts the value in place, and only after a successful call, since a failed one
    // need not have stored a duration. In frame format the length is a frame count and stays as it
    // came.
    if (SUCCEEDED(hr) && InMediaTimeFormat()) {
        m_filter->GetAdjustedDuration(duration);
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::GetStopPosition(LONGLONG* stop) {
    RETURN_HR_IF_NULL(E_POINTER, stop);
    const HRESULT hr = CPosPassThru::GetStopPosition(stop);
    if (SUCCEEDED(hr) && InMediaTimeFormat()) {
        *stop = ToDownstream(*stop);
    }
    return hr;
}

// Only the distance from the last requested position is re-timed, so a position
// just set reads back as it was set.
STDMETHODIMP CDynPosPassThru::GetCurrentPosition(LONGLONG* current) {
    RETURN_HR_IF_NULL(E_POINTER, current);
    const HRESULT hr = CPosPassThru::GetCurrentPosition(current);
    // Before the first SetPositions the remembered position is 0, so the whole value is re-timed.
    // In frame format it is returned as the base class gave it.
    if (SUCCEEDED(hr) && InMediaTimeFormat()) {
        *current = ToDownstream(*current - m_lastRequestedCurrent) + m_lastRequestedCurrent;
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                LONGLONG source, const GUID* sourceFormat) {
    RETURN_HR_IF_NULL(E_POINTER, target);
    // A null format stands for the one last accepted by SetTimeFormat, or media time before that,
    // since m_frameFormat starts out false.
    const GUID& current = m_frameFormat ? TIME_FORMAT_FRAME : TIME_FORMAT_MEDIA_TIME;
    const GUID* to = targetFormat != nullptr ? targetFormat : &current;
    const GUID* from = sourceFormat != nullptr ? sourceFormat : &current;

    // This test must come before the absolute format is relabelled as media time below. Otherwise
    // an absolute source, which is already in upstream's time, would be converted as well.
    if (*from == TIME_FORMAT_MEDIA_TIME) {
        source = ToUpstream(source);
    }
    if (*from == TIME_FORMAT_MEDIA_TIME_ABSOLUTE) {
        if (*to == TIME_FORMAT_MEDIA_TIME) {
            *target = source;
            return S_OK;
        }
        from = &TIME_FORMAT_MEDIA_TIME;
    }
    // Upstream is asked for plain media time in place of the absolute format. The later test still
    // looks at the caller's own target, so an absolute result keeps upstream's time and only a
    // media time result is converted back.
    const GUID* upstreamTarget =
        *to == TIME_FORMAT_MEDIA_TIME_ABSOLUTE ? &TIME_FORMAT_MEDIA_TIME : to;
    const HRESULT hr = CPosPassThru::ConvertTimeFormat(target, upstreamTarget, source, from);
    if (hr == S_OK && *to == TIME_FORMAT_MEDIA_TIME) {
        *target = ToDownstream(*target);
    }
    TracePrint("\n                   returning %I64d", *target);
    return hr;
}

STDMETHODIMP CDynPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) {
    // A null pointer is accepted only together with zero flags, which ask for no change of that
    // position.
    if ((currentFlags != 0 && current == nullptr) || (stopFlags != 0 && stop == nullptr)) {
        return E_POINTER;
    }
    // The work is done on copies, so the base class gets valid pointers even when the caller
    // passed null, and the caller's values stay untouched until the call has returned.
    LONGLONG upstreamCurrent = current != nullptr ? *current : 0;
    LONGLONG upstreamStop = stop != nullptr ? *stop : 0;
    // Stored before the conversion below, because GetCurrentPosition adds it to a distance already
    // in the application's time.
    m_lastRequestedCurrent = upstreamCurrent;
    if (InMediaTimeFormat()) {
        upstreamCurrent = ToUpstream(upstreamCurrent);
        upstreamStop = ToUpstream(upstreamStop);
    }
    const HRESULT hr =
        CPosPassThru::SetPositions(&upstreamCurrent, currentFlags, &upstreamStop, stopFlags);
    if (InMediaTimeFormat()) {
        upstreamCurrent = ToSeekSegment(upstreamCurrent);
        upstreamStop = ToSeekSegment(upstreamStop);
    }
    if (current != nullptr) {
        *current = upstreamCurrent;
    }
    if (stop != nullptr) {
        *stop = upstreamStop;
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    RETURN_HR_IF_NULL(E_POINTER, current);
    RETURN_HR_IF_NULL(E_POINTER, stop);
    return CPosPassThru::GetPositions(current, stop);
}
