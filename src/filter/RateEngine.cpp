#include "filter/RateEngine.h"

#include <cmath>

#include "diag/Trace.h"
#include "diag/TraceTimeText.h"
#include "filter/TimeArithmetic.h"

namespace {

// A stored rate outside the interface's bounds (only a settings load can store
// one) never reaches the arithmetic as such.
double SanitizedRate(double rate) {
    if (std::isnan(rate)) {
        return CRateEngine::DefaultRate;
    }
    if (rate < CRateEngine::MinRate) {
        return CRateEngine::MinRate;
    }
    if (rate > CRateEngine::MaxRate) {
        return CRateEngine::MaxRate;
    }
    return rate;
}

} // namespace

double CRateEngine::EffectiveRateLocked() const {
    return m_enable == Enabled ? SanitizedRate(m_rate) : 1.0;
}

// Input time to output time within a segment. Before the reference point the
// history maps proportionally onto 0..Trans0; with Orig0 at 0 that would divide
// 0 by 0, so the rate formula serves there too.
REFERENCE_TIME CRateEngine::MapForward(REFERENCE_TIME time, double rate) const {
    if (time >= m_orig0 || m_orig0 == 0) {
        return RoundToTime(static_cast<double>(time - m_orig0) / rate) + m_trans0;
    }
    return RoundToTime(static_cast<double>(time) * static_cast<double>(m_trans0) /
                       static_cast<double>(m_orig0));
}

void CRateEngine::ClearReferencePoints() {
    m_orig0 = 0;
    m_trans0 = 0;
    m_lastInputStop = 0;
    m_lastOutputStop = 0;
    m_cachedRate = 0.0;
    m_cachedBase = 0;
    m_cachedIncrement = 0;
}

HRESULT CRateEngine::Transform(IMediaSample* sample) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (FAILED(sample->GetTime(&start, &stop))) {
        // No time stamps: deliver the sample as it is and keep the state.
        return S_OK;
    }
    REFERENCE_TIME mediaStart = 0;
    REFERENCE_TIME mediaStop = 0;
    if (FAILED(sample->GetMediaTime(&mediaStart, &mediaStop))) {
        mediaStart = m_sampleCounter;
        mediaStop = static_cast<REFERENCE_TIME>(m_sampleCounter) + 1;
    }
    // Wraps like the 32-bit counter it is, without signed overflow.
    m_sampleCounter = static_cast<LONG>(static_cast<ULONG>(m_sampleCounter) + 1u);

    REFERENCE_TIME newStart;
    REFERENCE_TIME newStop;
    {
        CAutoLock lock(&m_rateLock);
        m_lastInputStop = stop;
        const double rate = EffectiveRateLocked();
        newStart = MapForward(start, rate);
        newStop = MapForward(stop, rate);
        if (newStop == newStart) {
            newStop = newStart + 1;
        }
        // At 1x and above, a hole after the previous sample is closed.
        if (m_lastOutputStop > 0 && m_lastOutputStop < newStart && rate >= 1.0) {
            newStart = m_lastOutputStop;
        }
        m_lastOutputStop = newStop;
    }
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetTime(&newStart, &newStop);
    return S_OK;
}

void CRateEngine::RateChangeTransition() {
    m_orig0 = m_lastInputStop;
    m_trans0 = m_lastOutputStop;
    m_lastDownstreamLateness = 0;
    TracePrint("\n\nCDynRateCtrl::RateChangeTransition() == Orig0=%s,Trans0=%s ======= ",
               FormatTraceTime(m_orig0), FormatTraceTime(m_trans0));
}

void CRateEngine::ResetSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                               REFERENCE_TIME* scaledStart, REFERENCE_TIME* scaledStop) {
    CAutoLock lock(&m_rateLock);
    const double rate = EffectiveRateLocked();
    *scaledStart = TruncateToTime(static_cast<double>(start) / rate);
    *scaledStop = TruncateToTime(static_cast<double>(stop) / rate);
    m_inputSegmentStart = start;
    m_outputSegmentStart = *scaledStart;
    ClearReferencePoints();
}

void CRateEngine::ResetStream() {
    m_sampleCounter = 0;
    CAutoLock lock(&m_rateLock);
    ClearReferencePoints();
    m_lastDownstreamLateness = 0;
}

REFERENCE_TIME CRateEngine::InputToOutputTime(REFERENCE_TIME time) {
    CAutoLock lock(&m_rateLock);
    return MapForward(time - m_inputSegmentStart, EffectiveRateLocked()) + m_outputSegmentStart;
}

// Below the reference point the proportional branch works on absolute times; with
// the reference at 0 it would divide 0 by 0, so the rate formula serves there too.
REFERENCE_TIME CRateEngine::OutputToInputTime(REFERENCE_TIME time) {
    CAutoLock lock(&m_rateLock);
    const REFERENCE_TIME outputReference = m_outputSegmentStart + m_trans0;
    const REFERENCE_TIME inputReference = m_orig0 + m_inputSegmentStart;
    if (time >= outputReference || outputReference == 0) {
        return RoundToTime(static_cast<double>(time - m_outputSegmentStart - m_trans0) *
                           EffectiveRateLocked()) +
               m_orig0 + m_inputSegmentStart;
    }
    return RoundToTime(static_cast<double>(inputReference) * static_cast<double>(time) /
                       static_cast<double>(outputReference));
}

double CRateEngine::EffectiveRate() {
    CAutoLock lock(&m_rateLock);
    return EffectiveRateLocked();
}

VARIANT_BOOL CRateEngine::GetEnable() {
    CAutoLock lock(&m_rateLock);
    return m_enable;
}

double CRateEngine::GetRate() {
    CAutoLock lock(&m_rateLock);
    return m_rate;
}

bool CRateEngine::ChangeEnable(VARIANT_BOOL enable) {
    CAutoLock lock(&m_rateLock);
    if (enable == m_enable) {
        return false;
    }
    RateChangeTransition();
    m_enable = enable;
    return true;
}

bool CRateEngine::ChangeRate(double rate) {
    CAutoLock lock(&m_rateLock);
    if (rate == m_rate) {
        return false;
    }
    RateChangeTransition();
    m_rate = rate;
    return true;
}

void CRateEngine::StoreEnable(VARIANT_BOOL enable) {
    CAutoLock lock(&m_rateLock);
    m_enable = enable;
}

void CRateEngine::StoreRate(double rate) {
    CAutoLock lock(&m_rateLock);
    m_rate = rate;
}

REFERENCE_TIME CRateEngine::GetAdjustedDuration(REFERENCE_TIME duration) {
    CAutoLock lock(&m_rateLock);
    const double rate = EffectiveRateLocked();
    if (m_cachedRate == rate) {
        return m_cachedBase + m_cachedIncrement;
    }
    if (duration <= 0) {
        // Nothing to scale (and no division by zero); not cached, so a real
        // duration asked later is still computed.
        return m_lastOutputStop;
    }
    const double inputDuration = static_cast<double>(duration);
    m_cachedRate = rate;
    m_cachedBase = m_lastOutputStop;
    m_cachedIncrement = TruncateToTime(
        (1.0 - static_cast<double>(m_lastInputStop) / inputDuration) * (inputDuration / rate));
    return m_cachedBase + m_cachedIncrement;
}

void CRateEngine::SetAverageFrameTime(REFERENCE_TIME frameTime) {
    CAutoLock lock(&m_rateLock);
    m_averageFrameTime = frameTime;
}

void CRateEngine::SetDownstreamLateness(REFERENCE_TIME lateness) {
    CAutoLock lock(&m_rateLock);
    m_lastDownstreamLateness = lateness;
}

CRateEngine::QualityInputs CRateEngine::ReadQualityInputs() {
    CAutoLock lock(&m_rateLock);
    return {EffectiveRateLocked(), m_averageFrameTime, m_lastInputStop, m_lastDownstreamLateness};
}

CRateEngine::Snapshot CRateEngine::ReadSnapshot() {
    CAutoLock lock(&m_rateLock);
    return {m_enable,
            m_rate,
            m_orig0,
            m_trans0,
            m_lastInputStop,
            m_lastOutputStop,
            m_inputSegmentStart,
            m_outputSegmentStart,
            m_sampleCounter};
}
