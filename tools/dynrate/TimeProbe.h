#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <vector>

#include "platform/CritSec.h"

#include "baseclasses/TransInPlaceFilter.h"
#include "dynrate/SampleTimes.h"

// A pass-through placed before the rate filter: it reports each sample's times as they
// arrive, before anything re-times them, and counts the quality messages that travel
// upstream through it, which it passes on to the source. It accepts the types the rate
// filter accepts, so a graph builder puts a decoder before it where one is needed.
class CTimeProbe : public CTransInPlaceFilter {
public:
    explicit CTimeProbe(HRESULT* phr);

    // Set before the graph runs.
    void SetObserver(SampleTimesObserver observer) { m_observer = std::move(observer); }
    // The input stop of the latest sample when each quality message passed.
    std::vector<REFERENCE_TIME> QualityMessageTimes() const;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT AlterQuality(Quality quality) override;

private:
    SampleTimesObserver m_observer;
    std::atomic<REFERENCE_TIME> m_lastInputStop{0};
    mutable CCritSec m_qualityLock{"TimeProbe.h: CTimeProbe.m_qualityLock"};
    std::vector<REFERENCE_TIME> m_qualityTimes;
};
