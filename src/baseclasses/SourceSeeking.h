#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "platform/CritSec.h"

// IMediaSeeking for the output pin of a source, in TIME_FORMAT_MEDIA_TIME only: it keeps the
// duration, the start and stop positions and the rate, and calls ChangeStart, ChangeStop and
// ChangeRate after a caller moved them. The pin supplies IUnknown and answers
// IID_IMediaSeeking with this object.
//
// Changes are made under the lock given to the constructor (the source's own one when none is
// given), and the callbacks run under it; the getters read without a lock, so a streaming
// thread may call them while a state change holds the filter's lock.
class CSourceSeeking : public IMediaSeeking {
public:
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
    // Incremental start positions count from the current position, incremental stop
    // positions from the new start.
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    // Either pointer may be null.
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    // A rate that ChangeRate refuses is taken back.
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // The media's length; the stop position moves to its end.
    void SetDuration(LONGLONG duration);

protected:
    explicit CSourceSeeking(CCritSec* changeLock = nullptr);
    virtual ~CSourceSeeking() = default;
    CSourceSeeking(const CSourceSeeking&) = delete;
    CSourceSeeking& operator=(const CSourceSeeking&) = delete;

    // Where playback is now; the start position unless the source tracks its streaming.
    virtual LONGLONG CurrentPosition() const { return m_start; }
    // Lets the source bring new positions within what it can play, before they are stored.
    virtual void LimitPositions(LONGLONG& start, LONGLONG& stop) const;
    virtual HRESULT ChangeStart() { return S_OK; }
    virtual HRESULT ChangeStop() { return S_OK; }
    virtual HRESULT ChangeRate() { return S_OK; }

    CCritSec* ChangeLock() const { return m_changeLock; }

    std::atomic<LONGLONG> m_duration{0};
    std::atomic<LONGLONG> m_start{0};
    std::atomic<LONGLONG> m_stop{0};
    std::atomic<double> m_rate{1.0};

private:
    CCritSec m_ownLock{"SourceSeeking.h: CSourceSeeking.m_ownLock"};
    CCritSec* m_changeLock;
};
