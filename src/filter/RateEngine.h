#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/CritSec.h"

// The re-timing engine: maps sample times from input to output time at the
// effective rate, with reference points that keep the output time line continuous
// across rate changes. Every field except the sample counter is guarded by the rate
// lock, a leaf lock held only for short arithmetic.
class CRateEngine {
public:
    // The enable flag counts as enabled only when it holds this value.
    static constexpr VARIANT_BOOL Enabled = VARIANT_TRUE;
    static constexpr double DefaultRate = 1.0;
    static constexpr double MinRate = 0.01;
    static constexpr double MaxRate = 10.0;

    // What the quality thread reads in one hold of the lock.
    struct QualityInputs {
        double effectiveRate;
        REFERENCE_TIME averageFrameTime;
        REFERENCE_TIME lastInputStop;
        REFERENCE_TIME lastDownstreamLateness;
    };

    // The engine's fields, for the seeking pass-through's callers and for tests.
    struct Snapshot {
        VARIANT_BOOL enable;
        double rate;
        REFERENCE_TIME orig0;
        REFERENCE_TIME trans0;
        REFERENCE_TIME lastInputStop;
        REFERENCE_TIME lastOutputStop;
        REFERENCE_TIME inputSegmentStart;
        REFERENCE_TIME outputSegmentStart;
        LONG sampleCounter;
    };

    CRateEngine() = default;
    CRateEngine(const CRateEngine&) = delete;
    CRateEngine& operator=(const CRateEngine&) = delete;

    // Re-times one sample in place; always S_OK so the sample is always delivered.
    HRESULT Transform(IMediaSample* sample);

    // Fixes the reference points at the last input and output stop. The caller
    // holds the rate lock and stores the new rate or flag right after.
    void RateChangeTransition();

    // NewSegment: records the segment starts, resets the reference points and
    // answers the start and stop to send downstream.
    void ResetSegment(REFERENCE_TIME start, REFERENCE_TIME stop, REFERENCE_TIME* scaledStart,
                      REFERENCE_TIME* scaledStop);

    // StartStreaming: counter, reference points, last stops and caches to zero.
    void ResetStream();

    // Absolute position conversions for seeking.
    REFERENCE_TIME InputToOutputTime(REFERENCE_TIME time);
    REFERENCE_TIME OutputToInputTime(REFERENCE_TIME time);

    // The rate every conversion uses: the rate while enabled, else 1.0.
    double EffectiveRate();

    CCritSec* RateLock() { return &m_rateLock; }

    // Settings. The Change operations run the transition and store the value when
    // it differs (answering whether it did); the Store operations (a settings load
    // or a reset to defaults) store without a transition.
    VARIANT_BOOL GetEnable();
    double GetRate();
    bool ChangeEnable(VARIANT_BOOL enable);
    bool ChangeRate(double rate);
    void StoreEnable(VARIANT_BOOL enable);
    void StoreRate(double rate);

    // Duration d in input time to the stream's duration in output time, assuming
    // the rest plays at the current rate; steady while the rate stays the same.
    REFERENCE_TIME GetAdjustedDuration(REFERENCE_TIME duration);

    // Quality messages.
    void SetAverageFrameTime(REFERENCE_TIME frameTime);
    void SetDownstreamLateness(REFERENCE_TIME lateness);
    QualityInputs ReadQualityInputs();

    Snapshot ReadSnapshot();

private:
    // Unlocked helpers; the caller holds the rate lock.
    double EffectiveRateLocked() const;
    REFERENCE_TIME MapForward(REFERENCE_TIME time, double rate) const;
    // Reference points and last stops to 0, the adjusted-duration cache emptied.
    void ClearReferencePoints();

    CCritSec m_rateLock;
    VARIANT_BOOL m_enable = Enabled;
    double m_rate = DefaultRate;
    REFERENCE_TIME m_orig0 = 0;
    REFERENCE_TIME m_trans0 = 0;
    REFERENCE_TIME m_lastInputStop = 0;
    REFERENCE_TIME m_lastOutputStop = 0;
    REFERENCE_TIME m_inputSegmentStart = 0;
    REFERENCE_TIME m_outputSegmentStart = 0;
    // Adjusted-duration cache; a cached rate of 0.0 means empty.
    double m_cachedRate = 0.0;
    REFERENCE_TIME m_cachedBase = 0;
    REFERENCE_TIME m_cachedIncrement = 0;
    REFERENCE_TIME m_averageFrameTime = 0;
    REFERENCE_TIME m_lastDownstreamLateness = 0;
    // Used by Transform on the streaming thread and by ResetStream while no
    // samples flow: needs no lock.
    LONG m_sampleCounter = 0;
};
