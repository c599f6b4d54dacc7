#pragma once
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <vector>

#include "baseclasses/TransInPlaceFilter.h"
#include "support/TestQualitySink.h"

// A minimal in-place filter on the base classes: accepts video (less the subtypes it is told
// to refuse), counts what it sees, and, when it declares that it modifies data, adds 1 to
// every byte of each sample.
class CTestInPlaceFilter : public CTransInPlaceFilter {
public:
    explicit CTestInPlaceFilter(bool modifiesData);

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT AlterQuality(Quality quality) override;

    // CheckInputType answers `answer` for the subtype from now on.
    void RefuseSubtype(const GUID& subtype, HRESULT answer = VFW_E_TYPE_NOT_ACCEPTED);
    // What AlterQuality answers; S_FALSE passes notifications upstream.
    void SetAlterQualityAnswer(HRESULT answer) { m_alterQualityAnswer = answer; }

    int TransformCount() const { return m_transforms; }
    int StartCount() const { return m_starts; }
    int StopCount() const { return m_stops; }
    // Whether the state lock and the receive lock were both held at every StartStreaming.
    bool LocksHeldAtStart() const { return m_locksHeldAtStart; }
    const QualityLog& AlteredQuality() const { return m_quality; }

    using CTransInPlaceFilter::UsingDifferentAllocators;

private:
    // Whether another thread finds the lock taken.
    static bool HeldElsewhere(CCritSec& lock);

    struct Refusal {
        GUID subtype;
        HRESULT answer;
    };
    std::vector<Refusal> m_refused;
    HRESULT m_alterQualityAnswer = S_FALSE;
    volatile LONG m_transforms = 0;
    int m_starts = 0;
    int m_stops = 0;
    bool m_locksHeldAtStart = true;
    QualityLog m_quality;
};
