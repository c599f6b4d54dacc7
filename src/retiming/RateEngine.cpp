#include "retiming/RateEngine.h"

#include <cmath>

#include "diag/Trace.h"
#include "diag/TraceTimeText.h"
#include "retiming/TimeArithmetic.h"

double CRateEngine::EffectiveRateLocked() const {
    return m_enable == Enabled ? m_rate : 1.0;
}

CRateEngine::Stops CRateEngine::ReferencePointsLocked() const {
    return m_transitionPending ? ReadStops() : Stops{m_formula.origin, m_formula.offset};
}

REFERENCE_TIME CRateEngine::MapForward(REFERENCE_TIME time, double rate,
                                       const Stops& reference) const {
    return MapInputByReference(time, rate, reference.input, reference.output);
}

CRateEngine::CRateEngine() {
    SetFormula(kDefaultRate, 0, 0);
}

CRateEngine::~CRateEngine() {
    Unlink();
}

void CRateEngine::SetFormula(double rate, REFERENCE_TIME orig0, REFERENCE_TIME trans0) {
    m_formula =
        MakeRateFormulaTerms(rate, orig0, trans0, IsPlainTime(orig0) && IsPlainTime(trans0));
    m_sse2Formula = MakeSse2RateFormulaTerms(m_formula);
    m_previousMappedAlike = false;
}

// Cold: a stream comes here only before its reference point or far from it.
__attribute__((noinline, cold)) REFERENCE_TIME
CRateEngine::MapStreamingChecked(REFERENCE_TIME time) const {
    return MapForward(time, m_formula.rate, {m_formula.origin, m_formula.offset});
}

CRateEngine::Stops CRateEngine::ReadStops() const {
    const CPublishedPair::Values stops = m_lastStops.Read();
    return {stops.first, stops.second};
}

void CRateEngine::SettingChangedLocked(bool transition) {
    if (transition) {
        m_transitionPending = true;
        m_lastDownstreamLateness = 0;
    }
    m_settingsVersion.fetch_add(2, std::memory_order_release);
    if (m_listener != nullptr) {
        m_listener(m_listenerContext);
    }
}

void CRateEngine::SetSettingsListener(SettingsListener listener, void* context) {
    CAutoLock lock(&m_rateLock);
    m_listener = listener;
    m_listenerContext = context;
}

void CRateEngine::ClearReferencePoints() {
    SetFormula(m_formula.rate, 0, 0);
    m_transitionPending = false;
    m_lastStops.Publish(0, 0);
    m_cachedRate = 0.0;
    m_cachedBase = 0;
    m_cachedIncrement = 0;
    m_settingsVersion.fetch_add(2, std::memory_order_release);
}

bool CRateEngine::ApplySettings() {
    CAutoLock lock(&m_rateLock);
    m_streamingLinked = m_link != nullptr;
    if (m_streamingLinked) {
        m_appliedVersion = 0;
        return true;
    }
    Stops reference{m_formula.origin, m_formula.offset};
    if (m_transitionPending) {
        reference = ReadStops();
        m_transitionPending = false;
        // The rate change transition's trace line keeps the text that trace readers search
        // for, though the transition now happens here.
        if (IsTraceEnabled()) {
            TracePrint("\n\nCDynRateCtrl::RateChangeTransition() == Orig0=%s,Trans0=%s ======= ",
                       FormatTraceTime(reference.input), FormatTraceTime(reference.output));
        }
    }
    SetFormula(EffectiveRateLocked(), reference.input, reference.output);
    m_appliedVersion = m_settingsVersion.load(std::memory_order_relaxed);
    return false;
}

template <RateMapping Mapping> HRESULT CRateEngine::TransformBy(IMediaSample* sample) {
    // Pairs: each cleared with one wide store, and mapped side by side.
    REFERENCE_TIME times[2] = {0, 0};
    if (FAILED(sample->GetTime(&times[0], &times[1]))) {
        // No time stamps: deliver the sample as it is and keep the state.
        return S_OK;
    }
    const unsigned version = m_settingsVersion.load(std::memory_order_acquire);
    if (version != m_appliedVersion) {
        // Linked: the lock only when the link's map or the membership may have changed.
        if ((m_streamingLinked && version == m_linkedVersion) || ApplySettings()) {
            return TransformLinked(sample, times);
        }
    }
    // Mapped in place in the array SetTime takes, with no copy on the way.
    REFERENCE_TIME newTimes[2];
    PairMapping mapping = PairMapping::Declined;
    if constexpr (Mapping == RateMapping::Sse2) {
        mapping = MapPairBySse2RateFormula(times, m_sse2Formula, newTimes);
    } else {
        mapping = MapPairByRateFormula(times, m_formula, newTimes);
    }
    if (mapping == PairMapping::Declined) {
        newTimes[0] = MapStreamingChecked(times[0]);
        newTimes[1] = MapStreamingChecked(times[1]);
        mapping = newTimes[1] == newTimes[0] ? PairMapping::MappedToOneTime : PairMapping::Mapped;
    }
    // A sample mapped to no time at all is given one unit.
    if (mapping == PairMapping::MappedToOneTime) {
        newTimes[1] = SaturatingAdd(newTimes[0], 1);
    }
    // At 1x and above, a hole after the previous sample is closed. A sample that
    // starts where the previous one, mapped by the same formula, stopped has none:
    // that stop's mapping is its start's. The test needs only the input times, so
    // it is settled long before the mapping is.
    if (!m_previousMappedAlike || times[0] != m_lastStops.WrittenFirst()) {
        const REFERENCE_TIME lastOutputStop = m_lastStops.WrittenSecond();
        if (lastOutputStop > 0 && lastOutputStop < newTimes[0] && m_formula.rate >= 1.0) {
            newTimes[0] = lastOutputStop;
        }
    }
    m_previousMappedAlike = true;
    m_lastStops.Publish(times[1], newTimes[1]);
    // The media times come after the arithmetic, which runs on while the calls do.
    SetSampleTimes(sample, newTimes);
    return S_OK;
}

// Both mappings: the fast one for Transform, the other for the tests.
template HRESULT CRateEngine::TransformBy<RateMapping::Portable>(IMediaSample* sample);
template HRESULT CRateEngine::TransformBy<RateMapping::Sse2>(IMediaSample* sample);

// The stops go to 0 before the link hears of the new segment, so no change point is
// taken at a stop of the segment that ended.
void CRateEngine::ResetSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                               REFERENCE_TIME* scaledStart, REFERENCE_TIME* scaledStop) {
    {
        CAutoLock lock(&m_rateLock);
        const double rate = EffectiveRateLocked();
        *scaledStart = TruncateToTime(static_cast<double>(start) / rate);
        *scaledStop = TruncateToTime(static_cast<double>(stop) / rate);
        m_inputSegmentStart = start;
        m_outputSegmentStart = *scaledStart;
        ClearReferencePoints();
    }
    ResetLinkedMap(false);
}

void CRateEngine::ResetStream() {
    m_sampleCounter = 0;
    {
        CAutoLock lock(&m_rateLock);
        ClearReferencePoints();
        m_lastDownstreamLateness = 0;
    }
    ResetLinkedMap(true);
}

REFERENCE_TIME CRateEngine::InputToOutputTime(REFERENCE_TIME time) {
    const LinkedConversion linked = ReadLinkedConversion();
    if (linked.link != nullptr) {
        return SaturatingAdd(linked.link->MapInput(SaturatingSubtract(time, linked.inputStart)),
                             linked.outputStart);
    }
    CAutoLock lock(&m_rateLock);
    return SaturatingAdd(MapForward(SaturatingSubtract(time, m_inputSegmentStart),
                                    EffectiveRateLocked(), ReferencePointsLocked()),
                         m_outputSegmentStart);
}

// Alone, the proportional branch below the reference point works on absolute times.
REFERENCE_TIME CRateEngine::OutputToInputTime(REFERENCE_TIME time) {
    const LinkedConversion linked = ReadLinkedConversion();
    if (linked.link != nullptr) {
        return SaturatingAdd(linked.link->MapOutput(SaturatingSubtract(time, linked.outputStart)),
                             linked.inputStart);
    }
    CAutoLock lock(&m_rateLock);
    const Stops reference = ReferencePointsLocked();
    return MapOutputByReference(time, EffectiveRateLocked(),
                                SaturatingAdd(reference.input, m_inputSegmentStart),
                                SaturatingAdd(m_outputSegmentStart, reference.output));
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
    if (const Microsoft::WRL::ComPtr<IQMRateLink> link = CurrentLink()) {
        return link->ChangeEnable(enable) == S_OK;
    }
    CAutoLock lock(&m_rateLock);
    if (enable == m_enable) {
        return false;
    }
    m_enable = enable;
    SettingChangedLocked(true);
    return true;
}

bool CRateEngine::ChangeRate(double rate) {
    const double playable = PlayableRate(rate);
    if (const Microsoft::WRL::ComPtr<IQMRateLink> link = CurrentLink()) {
        return link->ChangeRate(playable) == S_OK;
    }
    CAutoLock lock(&m_rateLock);
    if (playable == m_rate) {
        return false;
    }
    m_rate = playable;
    SettingChangedLocked(true);
    return true;
}

void CRateEngine::StoreEnable(VARIANT_BOOL enable) {
    if (const Microsoft::WRL::ComPtr<IQMRateLink> link = CurrentLink()) {
        VARIANT_BOOL stored = Enabled;
        double rate = kDefaultRate;
        link->GetSettings(&stored, &rate);
        link->StoreSettings(enable, rate, FALSE);
        return;
    }
    CAutoLock lock(&m_rateLock);
    m_enable = enable;
    SettingChangedLocked(false);
}

void CRateEngine::StoreRate(double rate) {
    if (const Microsoft::WRL::ComPtr<IQMRateLink> link = CurrentLink()) {
        VARIANT_BOOL enable = Enabled;
        double stored = kDefaultRate;
        link->GetSettings(&enable, &stored);
        link->StoreSettings(enable, PlayableRate(rate), FALSE);
        return;
    }
    CAutoLock lock(&m_rateLock);
    m_rate = PlayableRate(rate);
    SettingChangedLocked(false);
}

void CRateEngine::StoreSettings(VARIANT_BOOL enable, double rate) {
    if (const Microsoft::WRL::ComPtr<IQMRateLink> link = CurrentLink()) {
        link->StoreSettings(enable, PlayableRate(rate), TRUE);
        return;
    }
    CAutoLock lock(&m_rateLock);
    const double before = EffectiveRateLocked();
    m_enable = enable;
    m_rate = PlayableRate(rate);
    SettingChangedLocked(EffectiveRateLocked() != before);
}

REFERENCE_TIME CRateEngine::GetAdjustedDuration(REFERENCE_TIME duration) {
    // Linked, the shared map answers, so every stream of the graph reports one duration.
    if (duration > 0) {
        if (const Microsoft::WRL::ComPtr<IQMRateLink> link = CurrentLink()) {
            return link->MapInput(duration);
        }
    }
    CAutoLock lock(&m_rateLock);
    const double rate = EffectiveRateLocked();
    if (m_cachedRate == rate) {
        return SaturatingAdd(m_cachedBase, m_cachedIncrement);
    }
    const Stops last = ReadStops();
    if (duration <= 0) {
        // Nothing to scale (and no division by zero); not cached, so a real
        // duration asked later is still computed.
        return last.output;
    }
    const double inputDuration = static_cast<double>(duration);
    m_cachedRate = rate;
    m_cachedBase = last.output;
    m_cachedIncrement = TruncateToTime((1.0 - static_cast<double>(last.input) / inputDuration) *
                                       (inputDuration / rate));
    return SaturatingAdd(m_cachedBase, m_cachedIncrement);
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
    return {EffectiveRateLocked(), m_averageFrameTime, ReadStops().input, m_lastDownstreamLateness};
}

CRateEngine::Snapshot CRateEngine::ReadSnapshot() {
    CAutoLock lock(&m_rateLock);
    const Stops reference = ReferencePointsLocked();
    const Stops last = ReadStops();
    return {m_enable,       m_rate,      reference.input,     reference.output,
            last.input,     last.output, m_inputSegmentStart, m_outputSegmentStart,
            m_sampleCounter};
}
