#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include <wrl/client.h>

#include "common/RateRange.h"
#include "platform/CritSec.h"
#include "platform/PublishedPair.h"
#include "retiming/IQMRateLink.h"
#include "retiming/RateFormula.h"
#include "retiming/RateFormulaSse2.h"
#include "retiming/RateMap.h"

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
//
// Linked to a rate link, the engine takes its settings from the link and maps by the
// link's map, which every stream of the graph shares; its own settings calls go to the
// link. The streaming path then leaves the fast path for the linked one on every sample.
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
    ~CRateEngine();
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
    // the rest plays at the current rate; steady while the rate stays the same. Linked,
    // by the shared map, the same for every stream of the link.
    REFERENCE_TIME GetAdjustedDuration(REFERENCE_TIME duration);

    // Quality messages.
    void SetAverageFrameTime(REFERENCE_TIME frameTime);
    void SetDownstreamLateness(REFERENCE_TIME lateness);
    QualityInputs ReadQualityInputs();

    Snapshot ReadSnapshot();

    // Joins `link`, taking its settings, until Unlink; the streaming path switches to the
    // link's map before its next sample. Leaving keeps the link's settings, and the stream
    // goes on from its last stops.
    HRESULT Link(IQMRateLink* link);
    void Unlink();
    // The link joined, or null.
    Microsoft::WRL::ComPtr<IQMRateLink> CurrentLink();

    // A change of the rate that the stream's next samples meet: the input time at which it
    // takes effect (at or after the last input stop when linked; the last input stop itself
    // for a change pending alone) and the rate from there. Read on the streaming thread, so
    // a filter that stretches its input can change the stretcher's rate at that time.
    struct RateChange {
        REFERENCE_TIME inputTime;
        double rate;
    };
    bool NextRateChange(RateChange* change);

private:
    // What the link calls back.
    class CLinkClient : public IQMRateLinkClient {
    public:
        explicit CLinkClient(CRateEngine& engine) : m_engine(engine) {}
        REFERENCE_TIME STDMETHODCALLTYPE LinkPosition() override;
        void STDMETHODCALLTYPE OnLinkChanged(VARIANT_BOOL enable, double rate) override;

    private:
        CRateEngine& m_engine;
    };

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
    // transition and caches the effective rate. True when the engine is linked instead.
    bool ApplySettings();
    // Gives the sample its media times (the counter's when it has none) and its new times.
    __attribute__((always_inline)) void SetSampleTimes(IMediaSample* sample,
                                                       REFERENCE_TIME newTimes[2]) {
        REFERENCE_TIME mediaTimes[2] = {0, 0};
        if (FAILED(sample->GetMediaTime(&mediaTimes[0], &mediaTimes[1]))) {
            mediaTimes[0] = m_sampleCounter;
            mediaTimes[1] = static_cast<REFERENCE_TIME>(m_sampleCounter) + 1;
        }
        // Wraps like the 32-bit counter it is, without signed overflow.
        m_sampleCounter = static_cast<LONG>(static_cast<ULONG>(m_sampleCounter) + 1u);
        sample->SetMediaTime(&mediaTimes[0], &mediaTimes[1]);
        sample->SetTime(&newTimes[0], &newTimes[1]);
    }

    // The linked streaming path: the sample mapped by the link's map, mapped again when
    // the map changed while it was being mapped.
    HRESULT TransformLinked(IMediaSample* sample, const REFERENCE_TIME times[2]);
    void MapLinked(const REFERENCE_TIME times[2], REFERENCE_TIME previousOutputStop,
                   REFERENCE_TIME newTimes[2]);
    // The link and the segment starts, for a conversion by the link's map outside the lock.
    struct LinkedConversion {
        Microsoft::WRL::ComPtr<IQMRateLink> link;
        REFERENCE_TIME inputStart;
        REFERENCE_TIME outputStart;
    };
    LinkedConversion ReadLinkedConversion();
    // Copies the link's map when the version moved since the last copy.
    void RefreshLinkedMap();
    // A new stream or segment: the link's map starts again.
    void ResetLinkedMap(bool streamStart);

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
    // Bumped by two under the lock by every change the streaming path must pick up: always
    // odd, so the even m_appliedVersion of a linked engine never matches it.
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
    // Linked streaming: whether the stream maps by the link, the version its map copy
    // belongs to, and the copy.
    bool m_streamingLinked = false;
    unsigned m_linkedVersion = 0;
    CRateMap m_linkedMap;

    // The link joined (under the rate lock), and what it calls back.
    Microsoft::WRL::ComPtr<IQMRateLink> m_link;
    CLinkClient m_linkClient{*this};
};
