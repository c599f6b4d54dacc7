/*
 * Answers seeking calls on the output side by asking upstream through CPosPassThru and translating
 * times with the rate engine. Queries translate upstream's answer on the way back, while
 * SetPositions translates the request on the way out and the answer on the way in, with the
 * mapping chosen once for the whole call. Frame numbers are never scaled: SetTimeFormat records
 * the selected format in m_frameFormat, and the mapping is skipped while it is set. The "no stop"
 * marker passes unchanged in both directions.
 */
#include "retiming/DynPosPassThru.h"

#include <uuids.h>

#include <cstdint>
#include <cstring>

#include "common/Guids.h"
#include "diag/Trace.h"
#include "platform/ResultMacros.h"
#include "retiming/RateEngine.h"
#include "retiming/TimeArithmetic.h"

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

// The stop position that means "play to the end".
constexpr LONGLONG kNoStop = INT64_MAX;

bool IsFormat(const GUID* format, const GUID& expected) {
    return format != nullptr && *format == expected;
}

} // namespace

CDynPosPassThru::CDynPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* pin,
                                 CRateEngine& engine)
    : CPosPassThru(name, outer, phr, pin), m_engine(engine) {}

// The result is a literal or, for null, this object's own buffer, whose text a later SetTimeFormat
// can change. Formats are compared by GUID value, so a caller's copy matches too.
const char* CDynPosPassThru::TimeFormatName(const GUID* format) const {
    if (format == nullptr) {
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
    return m_engine.GetEnable() == CRateEngine::Enabled;
}

// The "no stop" marker means the end of the stream at any rate: it passes unconverted.
LONGLONG CDynPosPassThru::ToUpstream(LONGLONG time) const {
    return time != kNoStop && IsFilterEnabled() ? m_engine.OutputToInputTime(time) : time;
}

LONGLONG CDynPosPassThru::ToDownstream(LONGLONG time) const {
    return time != kNoStop && IsFilterEnabled() ? m_engine.InputToOutputTime(time) : time;
}

CDynPosPassThru::Mapping CDynPosPassThru::MappingFor(DWORD currentFlags) const {
    if (!InMediaTimeFormat() || !IsFilterEnabled()) {
        return Mapping::None;
    }
    // Only the current position's flags decide: a call that moves the stop alone keeps the segment
    // being played, so its times follow the mapping in force.
    const bool seeks = (currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    return seeks ? Mapping::Seek : Mapping::InForce;
}

// A seek makes upstream start a segment, which the engine maps from its start s to s / rate;
// so a position goes upstream times the rate. Until that segment arrives from the source's
// thread the engine still holds the previous one, which the seek mapping never reads.
LONGLONG CDynPosPassThru::RequestUpstream(LONGLONG time, Mapping mapping, double rate) const {
    // Scaling would turn the marker into an ordinary position: at rate 0.5 it would become about
    // half of INT64_MAX.
    if (time == kNoStop) {
        return time;
    }
    switch (mapping) {
    case Mapping::InForce:
        return m_engine.OutputToInputTime(time);
    case Mapping::Seek:
        // At rate 2 a seek to 10 s of output time asks upstream for 20 s.
        return RoundToTime(static_cast<double>(time) * rate);
    case Mapping::None:
        break;
    }
    return time;
}

// After a seek the output starts at the new segment's start: never below 0.
LONGLONG CDynPosPassThru::AnswerCaller(LONGLONG time, Mapping mapping, double rate) const {
    if (time == kNoStop) {
        return time;
    }
    switch (mapping) {
    case Mapping::InForce:
        return m_engine.InputToOutputTime(time);
    case Mapping::Seek: {
        const REFERENCE_TIME converted = TruncateToTime(static_cast<double>(time) / rate);
        return converted < 0 ? 0 : converted;
    }
    case Mapping::None:
        break;
    }
    return time;
}

STDMETHODIMP CDynPosPassThru::GetCapabilities(DWORD* capabilities) {
    const HRESULT hr = CPosPassThru::GetCapabilities(capabilities);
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
    if (!frames && !IsFormat(format, TIME_FORMAT_MEDIA_TIME)) {
        TracePrint("\nCDynPosPassThru::SetTimeFormat >> Format: %s returning S_FALSE",
                   TimeFormatName(format));
        return S_FALSE;
    }
    const HRESULT hr = CPosPassThru::SetTimeFormat(format);
    // IsFormat has turned null away, so the name is a literal and not m_timeFormatName itself,
    // which strncpy must not copy onto itself.
    const char* name = TimeFormatName(format);
    strncpy(m_timeFormatName, name, sizeof(m_timeFormatName) - 1);
    m_timeFormatName[sizeof(m_timeFormatName) - 1] = '\0';
    // The conversions follow the format upstream accepted, so a refused change leaves the earlier
    // mode in place.
    if (hr == S_OK) {
        m_frameFormat = frames;
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::GetDuration(LONGLONG* duration) {
    RETURN_HR_IF_NULL(E_POINTER, duration);
    const HRESULT hr = CPosPassThru::GetDuration(duration);
    if (SUCCEEDED(hr) && InMediaTimeFormat()) {
        *duration = m_engine.GetAdjustedDuration(*duration);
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

// After a seek the engine maps from the seek's segment, so the position just set reads back
// as it was set.
STDMETHODIMP CDynPosPassThru::GetCurrentPosition(LONGLONG* current) {
    RETURN_HR_IF_NULL(E_POINTER, current);
    const HRESULT hr = CPosPassThru::GetCurrentPosition(current);
    if (SUCCEEDED(hr) && InMediaTimeFormat()) {
        *current = ToDownstream(*current);
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                LONGLONG source, const GUID* sourceFormat) {
    RETURN_HR_IF_NULL(E_POINTER, target);
    const GUID& current = m_frameFormat ? TIME_FORMAT_FRAME : TIME_FORMAT_MEDIA_TIME;
    const GUID* to = targetFormat != nullptr ? targetFormat : &current;
    const GUID* from = sourceFormat != nullptr ? sourceFormat : &current;

    // This test comes before from is rewritten below: an absolute time is already upstream's, and
    // testing later would scale it by the rate.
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
    // Upstream is asked for plain media time in place of the absolute format. to keeps the
    // caller's choice, so the check after the call leaves an absolute answer in upstream time: at
    // rate 2, with a segment starting at 0, 10 s of media time comes out as 20 s absolute.
    const GUID* upstreamTarget =
        *to == TIME_FORMAT_MEDIA_TIME_ABSOLUTE ? &TIME_FORMAT_MEDIA_TIME : to;
    const HRESULT hr = CPosPassThru::ConvertTimeFormat(target, upstreamTarget, source, from);
    if (hr == S_OK && *to == TIME_FORMAT_MEDIA_TIME) {
        *target = ToDownstream(*target);
    }
    TracePrint("\n                   returning %I64d", *target);
    return hr;
}

// Both directions use one mapping, fixed before upstream is asked: a source may start a
// segment of its own before it returns, even for a stop alone.
STDMETHODIMP CDynPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) {
    // A position may be null only when its flags are 0; a 0 then stands in for it upstream and
    // nothing is written back.
    if ((currentFlags != 0 && current == nullptr) || (stopFlags != 0 && stop == nullptr)) {
        return E_POINTER;
    }
    const Mapping mapping = MappingFor(currentFlags);
    // Read once, so a seek scales both positions, there and back, by the same rate even if it
    // changes during the call.
    const double rate = m_engine.EffectiveRate();
    const LONGLONG sentCurrent = RequestUpstream(current != nullptr ? *current : 0, mapping, rate);
    const LONGLONG sentStop = RequestUpstream(stop != nullptr ? *stop : 0, mapping, rate);
    // Worked out before the call because InForce reads the engine, whose mapping may have moved on
    // by the time upstream returns. The caller gets these values unless upstream changes a
    // position: at rate 2 a seek to 10 s sends 20 s, and an upstream answer of 19 s is told as 9.5
    // s.
    LONGLONG answeredCurrent = AnswerCaller(sentCurrent, mapping, rate);
    LONGLONG answeredStop = AnswerCaller(sentStop, mapping, rate);

    // Upstream writes into copies, so the sent values remain for the comparison.
    LONGLONG upstreamCurrent = sentCurrent;
    LONGLONG upstreamStop = sentStop;
    const HRESULT hr =
        CPosPassThru::SetPositions(&upstreamCurrent, currentFlags, &upstreamStop, stopFlags);
    // Upstream may answer the positions it really took (AM_SEEKING_ReturnTime).
    if (upstreamCurrent != sentCurrent) {
        answeredCurrent = AnswerCaller(upstreamCurrent, mapping, rate);
    }
    if (upstreamStop != sentStop) {
        answeredStop = AnswerCaller(upstreamStop, mapping, rate);
    }
    if (current != nullptr) {
        *current = answeredCurrent;
    }
    if (stop != nullptr) {
        *stop = answeredStop;
    }
    return hr;
}

STDMETHODIMP CDynPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    RETURN_HR_IF_NULL(E_POINTER, current);
    RETURN_HR_IF_NULL(E_POINTER, stop);
    return CPosPassThru::GetPositions(current, stop);
}
