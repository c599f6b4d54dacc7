#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "baseclasses/BaseOutputPin.h"
#include "platform/CritSec.h"
#include "platform/WorkerThread.h"

class CSyntheticClipSource;

// The output pin of the synthetic clip source ("Out"). It offers the clip's one type, and
// while the filter is paused or running it delivers NewSegment, the frames from the current
// position to the stop position, and end of stream on a thread of its own. IMediaSeeking
// answers in TIME_FORMAT_MEDIA_TIME; a new current position while streaming flushes
// downstream and restarts delivery there, with sample times counted from the new position.
// Quality notifications end here: the clip has no frames to skip.
class CSyntheticClipPin : public CBaseOutputPin, public IMediaSeeking {
public:
    CSyntheticClipPin(CSyntheticClipSource* source, CCritSec* lock, HRESULT* phr);
    ~CSyntheticClipPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // As the base pin, but tells downstream whether the samples are read-only.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Back to the clip's start, the stop at its end.
    void ResetPositions();

    HRESULT Active() override;
    HRESULT Inactive() override;

    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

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

private:
    static void StreamProc(void* pin, CWorkerThread& thread);
    void Stream(CWorkerThread& thread);
    // Fills and delivers frame `index` of the segment that starts at `segmentStart`.
    HRESULT DeliverFrame(long index, REFERENCE_TIME segmentStart, bool first);
    void PaintBuffer(BYTE* buffer, long index);
    // Flushes downstream and delivers again from the current position.
    void RestartStreaming();

    CSyntheticClipSource* m_source;
    CWorkerThread m_thread;
    // Set while a stop or a seek ends delivery, so it ends quietly: no end of stream, no
    // error event for the buffer it could no longer get.
    std::atomic<bool> m_interrupting{false};
    // Positions in media time; the stop is read by the streaming thread at every frame.
    LONGLONG m_start = 0;
    std::atomic<LONGLONG> m_stop{0};
    std::atomic<LONGLONG> m_position{0};
    // Buffers already painted once (ClipPainting::OncePerBuffer).
    static constexpr int kMaxPaintedBuffers = 64;
    BYTE* m_painted[kMaxPaintedBuffers] = {};
    int m_paintedCount = 0;
};
