#pragma once
#include <windows.h>
#include <strmif.h>
#include "baseclasses/MediaPosition.h"

// IMediaSeeking and IMediaPosition that pass every call to the pin connected to a given pin
// (the filter's input pin, so the calls travel upstream). Every operation is virtual for
// pass-throughs that convert values on the way.
//
// The pin is not reference counted: it belongs to the same filter as the object that owns
// this pass-through and outlives it.
class CPosPassThru : public IMediaSeeking, public CMediaPosition {
public:
    // A null pin stores E_POINTER through phr.
    CPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* pin);

    DECLARE_IUNKNOWN
    // IMediaSeeking, then those of CMediaPosition.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // IMediaPosition
    STDMETHODIMP get_Duration(REFTIME* length) override;
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME time) override;
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME time) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* canSeek) override;
    STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

protected:
    // The peer's interfaces: VFW_E_NOT_CONNECTED while the pin has no peer, E_NOTIMPL when
    // the peer does not offer the interface.
    HRESULT GetPeerSeeking(IMediaSeeking** seeking);
    HRESULT GetPeer(IMediaPosition** position);

    IPin* GetPin() const { return m_pin; }

private:
    // Runs call(peer seeking) or answers why there is no peer to call.
    template <typename Call> HRESULT ForwardSeeking(Call call);
    template <typename Call> HRESULT ForwardPosition(Call call);

    IPin* m_pin;
};
