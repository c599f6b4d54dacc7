#pragma once
#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <atomic>

#include "baseclasses/BaseFilter.h"
#include "dynrate/SampleTimes.h"
#include "dynrate/StateEvent.h"
#include "platform/CritSec.h"
#include "platform/UniqueHandle.h"

class CPosPassThru;
class CTimelineSinkPin;

// A renderer-like end of the graph, for video or for sound. It reports each sample's times
// (and, to a data observer, its bytes) as they arrive, holds
// samples while the graph is paused, and with a reference clock waits for each sample's
// start time as a renderer would; without one it takes samples as fast as they come. End of
// stream, or the frame limit, raises EC_COMPLETE once the graph runs, so
// IMediaEvent::WaitForCompletion returns. IMediaSeeking and IMediaPosition pass through to
// the filter upstream, so the graph manager's seeking reaches it.
class CTimelineSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    explicit CTimelineSink(HRESULT* phr);
    ~CTimelineSink() override;

    DECLARE_IUNKNOWN
    // IAMFilterMiscFlags, IMediaSeeking, IMediaPosition, then those of the base filter.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // A renderer, for the graph manager's completion count.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    // Set before the graph runs.
    void SetObserver(SampleTimesObserver observer) { m_observer = std::move(observer); }
    void SetDataObserver(SampleDataObserver observer) { m_dataObserver = std::move(observer); }
    // The major type the pin takes; video unless set before connecting.
    void SetMajorType(const GUID& major) { m_majorType = major; }
    const GUID& MajorType() const { return m_majorType; }
    // Completes after this many samples and refuses the rest (0: no limit).
    void SetFrameLimit(long frames) { m_frameLimit = frames; }
    // Completes at the first sample that starts at or after `time` and refuses it and the
    // rest; any thread, any time.
    void SetEndTime(REFERENCE_TIME time) {
        m_endTime = time;
        m_hasEndTime = true;
    }
    long SamplesRendered() const { return m_rendered; }

private:
    friend class CTimelineSinkPin;

    // From the pin, once its checks passed.
    HRESULT Render(IMediaSample* sample);
    void EndOfStream();
    void BeginFlush();
    void EndFlush();

    // False when a stop or a flush ended the wait.
    bool WaitUntilRunning();
    bool WaitForPresentationTime(REFERENCE_TIME start);
    // EC_COMPLETE, at most once per stream and only while running.
    void CompleteWhenRunning();

    CCritSec m_lock{"TimelineSink.h: CTimelineSink.m_lock"};
    CTimelineSinkPin* m_pin = nullptr;
    CPosPassThru* m_seeking = nullptr; // holds one non-delegating reference
    SampleTimesObserver m_observer;
    SampleDataObserver m_dataObserver;
    GUID m_majorType = MEDIATYPE_Video;
    long m_frameLimit = 0;
    std::atomic<REFERENCE_TIME> m_endTime{0};
    std::atomic<bool> m_hasEndTime{false};
    std::atomic<long> m_rendered{0};
    std::atomic<bool> m_endOfStream{false};
    std::atomic<bool> m_completeSent{false};
    CStateEvent m_runEvent;   // set while running
    CStateEvent m_abortEvent; // set while stopped or flushing
    CUniqueEvent m_clockEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};
