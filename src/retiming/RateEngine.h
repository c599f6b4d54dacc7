#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "common/RateRange.h"
#include "platform/CritSec.h"
#include "platform/PublishedPair.h"
#include "retiming/RateFormula.h"
#include "retiming/RateFormulaSse2.h"

// How the streaming path maps a sample's times: by the portable formula, or side by
// side in SSE2 (the same results, quicker on a 32-bit target, whose 64-bit
// conversions go through the x87 unit).
enum class RateMapping { Portable, Sse2 };

#if defined(__i386__)
constexpr RateMapping kFastRateMapping = RateMapping::Sse2;
#else
constexpr RateMapping kFastRateMapping = RateMapping::Portable;
#endif

// The re-timing engine: maps sample times from input to output time at the
// effective rate, with reference points that keep the output time line continuous
// across rate changes.
//
// Two sides share it. The settings side (rate, enable flag, segment starts,
// caches) is guarded by the rate lock, a leaf lock held only for short arithmetic;
// every write the streaming path must see bumps a version. The streaming side
// (reference points, last stops, sample counter) is written by Transform,
// ResetSegment and ResetStream, which run one at a time on the streaming thread or
// while no samples flow. Transform takes the lock only when the version moved, so
// a steady stream re-times without it; a rate change is recorded as pending and
// its reference points are fixed at the last stops before the next sample.
class CRateEngine {
public:
    // The enable flag counts as enabled only when it holds this value.
    static constexpr VARIANT_BOOL Enabled = VARIANT_TRUE;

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

    CRateEngine();
    CRateEngine(const CRateEngine&) = delete;
    CRateEngine& operator=(const CRateEngine&) = delete;

    // Re-times one sample in place; always S_OK so the sample is always delivered.
    // Maps by the build's fast mapping.
    HRESULT Transform(IMediaSample* sample) { return TransformBy<kFastRateMapping>(sample); }
    // Transform with the sample's times mapped by `Mapping`: the same times by
    // either, which the tests check.
    template <RateMapping Mapping> HRESULT TransformBy(IMediaSample* sample);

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

    // Called, under the rate lock, after every stored change of a setting.
    using SettingsListener = void (*)(void* context);
    void SetSettingsListener(SettingsListener listener, void* context);

    // What the last Transform used, read on the streaming thread: the effective
    // rate and the reference points.
    struct StreamingState {
        double rate;
        REFERENCE_TIME orig0;
        REFERENCE_TIME trans0;
    };
    StreamingState LastStreamingState() const {
        return {m_formula.rate, m_formula.origin, m_formula.offset};
    }

    // Settings. The Change operations store the value when it differs (answering
    // whether it did) with a rate change transition, taken before the next sample;
    // the Store operations (a settings load or a reset to defaults) store without
    // a transition.
    VARIANT_BOOL GetEnable();
    double GetRate();
    bool ChangeEnable(VARIANT_BOOL enable);
    // Every rate stored is made playable first (common/RateRange.h), so the arithmetic never
    // sees one outside the range.
    bool ChangeRate(double rate);
    void StoreEnable(VARIANT_BOOL enable);
    void StoreRate(double rate);
    // A settings load or reset: both values at once, with a rate change transition
    // when the effective rate changes, so the output time line goes on unbroken.
    void StoreSettings(VARIANT_BOOL enable, double rate);

    // Duration d in input time to the stream's duration in output time, assuming
    // the rest plays at the current rate; steady while the rate stays the same.
    REFERENCE_TIME GetAdjustedDuration(REFERENCE_TIME duration);

    // Quality messages.
    void SetAverageFrameTime(REFERENCE_TIME frameTime);
    void SetDownstreamLateness(REFERENCE_TIME lateness);
    QualityInputs ReadQualityInputs();

    Snapshot ReadSnapshot();

private:
    struct Stops {
        REFERENCE_TIME input;
        REFERENCE_TIME output;
    };

    // Unlocked helpers; the caller holds the rate lock.
    double EffectiveRateLocked() const;
    // The reference points as conversions see them: a pending change counts as
    // taken at the last stops.
    Stops ReferencePointsLocked() const;
    REFERENCE_TIME MapForward(REFERENCE_TIME time, double rate, const Stops& reference) const;
    // MapForward with the applied rate and reference points, for the times the
    // streaming path's formula does not take.
    REFERENCE_TIME MapStreamingChecked(REFERENCE_TIME time) const;
    // The streaming path's rate and reference points, for the samples to come.
    void SetFormula(double rate, REFERENCE_TIME orig0, REFERENCE_TIME trans0);
    // A stored setting changed: a rate change transition when `transition`, and
    // the streaming path picks the setting up before its next sample.
    void SettingChangedLocked(bool transition);
    // Reference points and last stops to 0, the adjusted-duration cache emptied.
    void ClearReferencePoints();
    // Streaming path, when the version moved: takes the lock, runs a pending
    // transition and caches the effective rate.
    void ApplySettings();

    // The last stops, as the settings side reads them: whole, without a lock.
    Stops ReadStops() const;

    // Settings side, under the rate lock.
    CCritSec m_rateLock{"RateEngine.h: CRateEngine.m_rateLock"};
    VARIANT_BOOL m_enable = Enabled;
    double m_rate = kDefaultRate;
    bool m_transitionPending = false;
    REFERENCE_TIME m_inputSegmentStart = 0;
    REFERENCE_TIME m_outputSegmentStart = 0;
    // Adjusted-duration cache; a cached rate of 0.0 means empty.
    double m_cachedRate = 0.0;
    REFERENCE_TIME m_cachedBase = 0;
    REFERENCE_TIME m_cachedIncrement = 0;
    REFERENCE_TIME m_averageFrameTime = 0;
    REFERENCE_TIME m_lastDownstreamLateness = 0;
    SettingsListener m_listener = nullptr;
    void* m_listenerContext = nullptr;
    // Bumped under the lock by every change the streaming path must pick up.
    std::atomic<unsigned> m_settingsVersion{1};

    // Streaming side.
    unsigned m_appliedVersion = 0;
    // The effective rate and the reference points (Orig0, Trans0) the last
    // Transform used, and the same terms laid out for SSE2.
    RateFormulaTerms m_formula{};
    Sse2RateFormulaTerms m_sse2Formula{};
    // The last sample was mapped by m_formula.
    bool m_previousMappedAlike = false;
    // The last input and output stops: written by the streaming side, read by the
    // settings side.
    CPublishedPair m_lastStops;
    LONG m_sampleCounter = 0;
};
