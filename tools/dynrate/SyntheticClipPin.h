#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "baseclasses/BaseOutputPin.h"
#include "baseclasses/SourceSeeking.h"
#include "platform/CritSec.h"
#include "platform/WorkerThread.h"

class CSyntheticClipSource;

// The output pin of the synthetic clip source ("Out"). It offers the clip's one type, and
// while the filter is paused or running it delivers NewSegment, the frames from the current
// position to the stop position, and end of stream on a thread of its own. IMediaSeeking
// answers in TIME_FORMAT_MEDIA_TIME; a new current position while streaming flushes
// downstream and restarts delivery there, with sample times counted from the new position.
// Quality notifications end here: the clip has no frames to skip.
class CSyntheticClipPin : public CBaseOutputPin, public CSourceSeeking {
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

protected:
    // The streaming position, which moves with the frames delivered.
    LONGLONG CurrentPosition() const override { return m_position; }
    // Within the clip, the stop not before the start.
    void LimitPositions(LONGLONG& start, LONGLONG& stop) const override;
    // While streaming, flushes downstream and delivers again from the new start.
    HRESULT ChangeStart() override;
    // The clip plays at its own speed only; the rate filter downstream changes the time line.
    HRESULT ChangeRate() override;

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
    // The streaming position in media time; start and stop are the seeking's, and the
    // streaming thread reads the stop at every frame.
    std::atomic<LONGLONG> m_position{0};
    // Buffers already painted once (ClipPainting::OncePerBuffer).
    static constexpr int kMaxPaintedBuffers = 64;
    BYTE* m_painted[kMaxPaintedBuffers] = {};
    int m_paintedCount = 0;
};
