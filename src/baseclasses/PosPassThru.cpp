/*
 * Turns each seeking or position call into the same call on whatever pin is connected to m_pin at
 * that moment. A call goes through ForwardSeeking or ForwardPosition, which fetch the peer's
 * interface by way of GetPeerSeeking or GetPeer and QueryPeer, run the lambda on it and return its
 * result as it is. The peer is looked up anew per call and not cached, so a reconnected pin is
 * followed without any reset. No lock is taken here, and the only state this class adds is the pin
 * pointer given at construction.
 */
#include "baseclasses/PosPassThru.h"

#include <vfwmsgs.h>

#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// The peer's interface `riid`, or why there is none.
HRESULT QueryPeer(IPin* pin, REFIID riid, void** ppv) {
    *ppv = nullptr;
    // Holds the peer pin only for the query; the interface found carries a reference of its own,
    // which the caller releases.
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer)) || !peer) {
        return VFW_E_NOT_CONNECTED;
    }
    // Whatever error the query gives becomes E_NOTIMPL, so the caller of a seeking method sees an
    // unsupported operation rather than E_NOINTERFACE.
    if (FAILED(peer->QueryInterface(riid, ppv))) {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

} // namespace

CPosPassThru::CPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* pin)
    : CMediaPosition(name, outer), m_pin(pin) {
    // phr is written only on failure, so an error stored there earlier survives a good pin. With a
    // null pin the object is still built, and its forwarded calls answer VFW_E_NOT_CONNECTED.
    if (pin == nullptr && phr != nullptr) {
        *phr = E_POINTER;
    }
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    // CMediaPosition does not derive from IMediaSeeking, so this class has to answer for it; the
    // cast picks that base's pointer.
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    }
    return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
    RETURN_HR_IF_NULL(E_POINTER, seeking);
    if (m_pin == nullptr) {
        *seeking = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return QueryPeer(m_pin, IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
}

HRESULT CPosPassThru::GetPeer(IMediaPosition** position) {
    RETURN_HR_IF_NULL(E_POINTER, position);
    if (m_pin == nullptr) {
        *position = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return QueryPeer(m_pin, IID_IMediaPosition, reinterpret_cast<void**>(position));
}

// The ComPtr keeps the peer's interface alive until the call has returned. The lambdas capture the
// caller's arguments by reference, which holds because call runs before this method returns and is
// not stored.
template <typename Call> HRESULT CPosPassThru::ForwardSeeking(Call call) {
    ComPtr<IMediaSeeking> seeking;
    RETURN_IF_FAILED(GetPeerSeeking(&seeking));
    return call(seeking.Get());
}

// The same path for IMediaPosition. The two interfaces are looked up separately, so with a peer
// that has IMediaSeeking alone the IMediaPosition methods answer E_NOTIMPL while the others work.
template <typename Call> HRESULT CPosPassThru::ForwardPosition(Call call) {
    ComPtr<IMediaPosition> position;
    RETURN_IF_FAILED(GetPeer(&position));
    return call(position.Get());
}

// IMediaSeeking

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities) {
    // Without a peer the out value stays unwritten, here and in the other getters, so callers must
    // look at the result first.
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetCapabilities(capabilities); });
}

STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->CheckCapabilities(capabilities); });
}

STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}

STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) {
    // The format is set on the peer and not remembered here, so later positions are in whatever
    // unit the peer then uses.
    return ForwardSeeking([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}

STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                             LONGLONG source, const GUID* sourceFormat) {
    return ForwardSeeking([&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}

STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
    // current and stop can be written as well as read: with AM_SEEKING_ReturnTime in the flags the
    // peer stores times through the same pointers.
    return ForwardSeeking(
        [&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}

STDMETHODIMP CPosPassThru::SetRate(double rate) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->SetRate(rate); });
}

STDMETHODIMP CPosPassThru::GetRate(double* rate) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetRate(rate); });
}

STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) {
    return ForwardSeeking([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

// IMediaPosition

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) {
    return ForwardPosition([&](IMediaPosition* p) { return p->get_Duration(length); });
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) {
    // REFTIME is a double in seconds, unlike the LONGLONG values of IMediaSeeking; no conversion
    // is done between the two.
    return ForwardPosition([&](IMediaPosition* p) { return p->put_CurrentPosition(time); });
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) {
    return ForwardPosition([&](IMediaPosition* p) { return p->get_CurrentPosition(time); });
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) {
    return ForwardPosition([&](IMediaPosition* p) { return p->get_StopTime(time); });
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) {
    return ForwardPosition([&](IMediaPosition* p) { return p->put_StopTime(time); });
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) {
    return ForwardPosition([&](IMediaPosition* p) { return p->get_PrerollTime(time); });
}

STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME time) {
    return ForwardPosition([&](IMediaPosition* p) { return p->put_PrerollTime(time); });
}

STDMETHODIMP CPosPassThru::put_Rate(double rate) {
    return ForwardPosition([&](IMediaPosition* p) { return p->put_Rate(rate); });
}

STDMETHODIMP CPosPassThru::get_Rate(double* rate) {
    return ForwardPosition([&](IMediaPosition* p) { return p->get_Rate(rate); });
}

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* canSeek) {
    return ForwardPosition([&](IMediaPosition* p) { return p->CanSeekForward(canSeek); });
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* canSeek) {
    return ForwardPosition([&](IMediaPosition* p) { return p->CanSeekBackward(canSeek); });
}
