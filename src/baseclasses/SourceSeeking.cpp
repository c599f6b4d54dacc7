/*
 * Answers seek requests for a source's output pin from a few atomic values and turns changes into
 * calls of the source's hooks. SetPositions works out both new positions, passes them through
 * LimitPositions, stores them and then calls ChangeStart and ChangeStop; SetRate also stores
 * before it calls its hook. Writers hold m_changeLock across the hooks while getters read without
 * it, so a reader can briefly see a new start beside an old stop. Media time is the one supported
 * format, which reduces format conversion to a plain copy.
 */
#include "baseclasses/SourceSeeking.h"

#include <uuids.h>

namespace {

constexpr DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// A null format counts as media time. Only ConvertTimeFormat lets a null through to here; the
// other callers reject it first.
bool IsMediaTime(const GUID* format) {
    return format == nullptr || IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME);
}

// The positioning bits form one field, so they are masked before the comparison; a flag such as
// AM_SEEKING_ReturnTime alone does not count as a move.
bool MovesPosition(DWORD flags) {
    return (flags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
}

// One position argument of SetPositions applied to `position`; incremental values count
// from `base`.
LONGLONG MovedPosition(LONGLONG position, LONGLONG value, DWORD flags, LONGLONG base) {
    // With position 100, value 30 and base 250, absolute gives 30, relative 130 and incremental
    // 280.
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        return value;
    case AM_SEEKING_RelativePositioning:
        return position + value;
    case AM_SEEKING_IncrementalPositioning:
        return base + value;
    default:
        return position;
    }
}

} // namespace

// The pointer may refer to a member of this same object, so a copied object would lock its
// original's lock; the class is therefore not copyable.
CSourceSeeking::CSourceSeeking(CCritSec* changeLock)
    : m_changeLock(changeLock != nullptr ? changeLock : &m_ownLock) {}

// Replaces a stop position set earlier through SetPositions as well. The start stays where it is
// and no hook is called.
void CSourceSeeking::SetDuration(LONGLONG duration) {
    CAutoLock lock(m_changeLock);
    m_duration = duration;
    m_stop = duration;
}

// The default takes the values as they come, even a start behind the stop or past the duration; a
// source that needs a range overrides this.
void CSourceSeeking::LimitPositions(LONGLONG& start, LONGLONG& stop) const {
    (void)start;
    (void)stop;
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    *capabilities = kSeekingCapabilities;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr) {
        return E_POINTER;
    }
    // The request is kept for comparison because the mask overwrites it. Asking for
    // CanSeekAbsolute and CanPlayBackwards leaves only the first and gives S_FALSE; asking for
    // CanPlayBackwards alone leaves 0 and gives E_FAIL; asking for nothing gives S_OK.
    const DWORD asked = *capabilities;
    *capabilities &= kSeekingCapabilities;
    if (*capabilities == asked) {
        return S_OK;
    }
    return *capabilities != 0 ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* format) {
    return GetTimeFormat(format);
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* format) {
    if (format == nullptr) {
        return E_POINTER;
    }
    // Nothing is stored, since accepting media time leaves the format as it already is.
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* duration) {
    if (duration == nullptr) {
        return E_POINTER;
    }
    *duration = m_duration;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* stop) {
    if (stop == nullptr) {
        return E_POINTER;
    }
    *stop = m_stop;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr) {
        return E_POINTER;
    }
    *current = CurrentPosition();
    return S_OK;
}

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                               LONGLONG source, const GUID* sourceFormat) {
    if (target == nullptr) {
        return E_POINTER;
    }
    if (!IsMediaTime(targetFormat) || !IsMediaTime(sourceFormat)) {
        return E_INVALIDARG;
    }
    *target = source;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                          DWORD stopFlags) {
    const bool moveStart = MovesPosition(currentFlags);
    const bool moveStop = MovesPosition(stopFlags);
    // Checked before anything is stored, so E_POINTER leaves both positions unchanged. A null
    // pointer is fine for a position that does not move.
    if ((moveStart && current == nullptr) || (moveStop && stop == nullptr)) {
        return E_POINTER;
    }
    CAutoLock lock(m_changeLock);
    LONGLONG newStart = m_start;
    LONGLONG newStop = m_stop;
    if (moveStart) {
        // A relative move counts from the stored start, an incremental one from CurrentPosition(),
        // which differs once the source tracks its streaming.
        newStart = MovedPosition(newStart, *current, currentFlags, CurrentPosition());
    }
    if (moveStop) {
        // newStart is the start as requested, before LimitPositions. An absolute start of 200 with
        // an incremental stop of 50 gives a stop of 250.
        newStop = MovedPosition(newStop, *stop, stopFlags, newStart);
    }
    // Runs before the stores, so that neither the hooks nor a getter on another thread sees a
    // position the source has yet to limit.
    LimitPositions(newStart, newStop);
    m_start = newStart;
    m_stop = newStop;
    // Both positions are stored by now, so ChangeStart can already read the new stop. If it fails,
    // ChangeStop is not called.
    HRESULT hr = moveStart ? ChangeStart() : S_OK;
    if (SUCCEEDED(hr) && moveStop) {
        hr = ChangeStop();
    }
    // The caller gets the absolute position after limiting, even when the request was relative or
    // incremental.
    if (current != nullptr && (currentFlags & AM_SEEKING_ReturnTime) != 0) {
        *current = newStart;
    }
    if (stop != nullptr && (stopFlags & AM_SEEKING_ReturnTime) != 0) {
        *stop = newStop;
    }
    return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current != nullptr) {
        *current = CurrentPosition();
    }
    if (stop != nullptr) {
        *stop = m_stop;
    }
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest != nullptr) {
        *earliest = 0;
    }
    if (latest != nullptr) {
        *latest = m_duration;
    }
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double rate) {
    if (rate <= 0.0) {
        return E_INVALIDARG;
    }
    CAutoLock lock(m_changeLock);
    // The hook has to find the new rate in m_rate, so the old one is kept for the case that it
    // refuses. Until then GetRate may return the refused rate.
    const double previous = m_rate;
    m_rate = rate;
    const HRESULT hr = ChangeRate();
    if (FAILED(hr)) {
        m_rate = previous;
    }
    return hr;
}

STDMETHODIMP CSourceSeeking::GetRate(double* rate) {
    if (rate == nullptr) {
        return E_POINTER;
    }
    *rate = m_rate;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* preroll) {
    if (preroll == nullptr) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}
