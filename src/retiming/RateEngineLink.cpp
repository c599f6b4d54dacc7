// The re-timing engine's side of a rate link: joining and leaving, the linked streaming
// path and what the link calls back.
#include "retiming/RateEngine.h"

#include "platform/ResultMacros.h"
#include "retiming/TimeArithmetic.h"

using Microsoft::WRL::ComPtr;

REFERENCE_TIME STDMETHODCALLTYPE CRateEngine::CLinkClient::LinkPosition() {
    return m_engine.ReadStops().input;
}

void STDMETHODCALLTYPE CRateEngine::CLinkClient::OnLinkChanged(VARIANT_BOOL enable, double rate) {
    CAutoLock lock(&m_engine.m_rateLock);
    m_engine.m_enable = enable;
    m_engine.m_rate = rate;
    m_engine.SettingChangedLocked(false);
}

HRESULT CRateEngine::Link(IQMRateLink* link) {
    RETURN_HR_IF_NULL(E_POINTER, link);
    if (CurrentLink().Get() == link) {
        return S_OK;
    }
    Unlink();
    RETURN_IF_FAILED(link->Attach(&m_linkClient));
    CAutoLock lock(&m_rateLock);
    m_link = link;
    m_settingsVersion.fetch_add(2, std::memory_order_release);
    return S_OK;
}

// Alone again, the stream goes on from its last stops at the rate in force.
void CRateEngine::Unlink() {
    ComPtr<IQMRateLink> link;
    {
        CAutoLock lock(&m_rateLock);
        if (m_link == nullptr) {
            return;
        }
        link = m_link;
        m_link = nullptr;
        m_transitionPending = true;
        SettingChangedLocked(false);
    }
    link->Detach(&m_linkClient);
}

ComPtr<IQMRateLink> CRateEngine::CurrentLink() {
    CAutoLock lock(&m_rateLock);
    return m_link;
}

CRateEngine::LinkedConversion CRateEngine::ReadLinkedConversion() {
    CAutoLock lock(&m_rateLock);
    return {m_link, m_inputSegmentStart, m_outputSegmentStart};
}

void CRateEngine::ResetLinkedMap(bool streamStart) {
    const ComPtr<IQMRateLink> link = CurrentLink();
    if (link == nullptr) {
        return;
    }
    if (streamStart) {
        link->StartStream(&m_linkClient);
    } else {
        link->StartSegment(&m_linkClient);
    }
}

void CRateEngine::RefreshLinkedMap() {
    const ComPtr<IQMRateLink> link = CurrentLink();
    if (link == nullptr) {
        m_streamingLinked = false;
        return;
    }
    QMRateMapPoint points[CRateMap::kCapacity];
    ULONG count = 0;
    if (link->ReadMap(points, CRateMap::kCapacity, &count) == S_OK) {
        m_linkedMap.Assign(points, count);
    }
}

// Each time by its own segment, so a sample across a change point starts by the old rate
// and stops by the new one; then the engine's own rules: one unit at least, and at 1x and
// above a hole after the previous sample closed.
void CRateEngine::MapLinked(const REFERENCE_TIME times[2], REFERENCE_TIME previousOutputStop,
                            REFERENCE_TIME newTimes[2]) {
    const QMRateMapPoint& startSegment = m_linkedMap.Point(m_linkedMap.SegmentAt(times[0]));
    newTimes[0] =
        MapInputByReference(times[0], startSegment.rate, startSegment.input, startSegment.output);
    const QMRateMapPoint& stopSegment = m_linkedMap.Point(m_linkedMap.SegmentAt(times[1]));
    newTimes[1] =
        MapInputByReference(times[1], stopSegment.rate, stopSegment.input, stopSegment.output);
    if (newTimes[1] == newTimes[0]) {
        newTimes[1] = SaturatingAdd(newTimes[0], 1);
    }
    if (previousOutputStop > 0 && previousOutputStop < newTimes[0] && startSegment.rate >= 1.0) {
        newTimes[0] = previousOutputStop;
    }
    // The segment in use, as the snapshot and the streaming state report it.
    if (stopSegment.input != m_formula.origin || stopSegment.output != m_formula.offset ||
        stopSegment.rate != m_formula.rate) {
        SetFormula(stopSegment.rate, stopSegment.input, stopSegment.output);
    }
}

// The link announces a change to every stream before it reads their positions. A sample
// whose stops were published before the announcement shows in those positions, so the
// change point lies at or after it; one that sees the announcement after publishing is
// mapped again by the new map.
HRESULT CRateEngine::TransformLinked(IMediaSample* sample, const REFERENCE_TIME times[2]) {
    const REFERENCE_TIME previousOutputStop = m_lastStops.WrittenSecond();
    REFERENCE_TIME newTimes[2] = {0, 0};
    for (;;) {
        const unsigned version = m_settingsVersion.load(std::memory_order_acquire);
        if (version != m_linkedVersion) {
            RefreshLinkedMap();
            m_linkedVersion = version;
        }
        MapLinked(times, previousOutputStop, newTimes);
        m_lastStops.Publish(times[1], newTimes[1]);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_settingsVersion.load(std::memory_order_relaxed) == version) {
            break;
        }
    }
    SetSampleTimes(sample, newTimes);
    return S_OK;
}

bool CRateEngine::NextRateChange(RateChange* change) {
    const unsigned version = m_settingsVersion.load(std::memory_order_acquire);
    if (!m_streamingLinked || version != m_linkedVersion) {
        CAutoLock lock(&m_rateLock);
        m_streamingLinked = m_link != nullptr;
        if (!m_streamingLinked) {
            const double rate = EffectiveRateLocked();
            if (rate == m_formula.rate) {
                return false;
            }
            *change = {ReadStops().input, rate};
            return true;
        }
        m_appliedVersion = 0;
    }
    if (version != m_linkedVersion) {
        RefreshLinkedMap();
        m_linkedVersion = version;
    }
    const REFERENCE_TIME position = m_lastStops.WrittenFirst();
    for (size_t i = 1; i < m_linkedMap.Count(); ++i) {
        const QMRateMapPoint& point = m_linkedMap.Point(i);
        if (point.input >= position) {
            *change = {point.input, point.rate};
            return true;
        }
    }
    return false;
}
