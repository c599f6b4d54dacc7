#pragma once
#include <windows.h>

#include <vector>

#include <wrl/client.h>

#include "baseclasses/Unknown.h"
#include "platform/CritSec.h"
#include "retiming/IQMRateLink.h"
#include "retiming/RateMap.h"

// The rate link: settings and one map for every engine attached. A change of the effective
// rate takes effect for all streams at one input time, the furthest any of them has mapped;
// a stream that is behind keeps the old rate until its input reaches that time. Starting
// to stream restarts the map; so does each new segment (a seek), which every stream gets
// once: the first stream to get it restarts the map, the others join it with their own,
// and until then their positions count for no change point.
//
// The link lock is held across the client calls, which take only the engine's rate lock
// (a leaf); an engine never calls the link while it holds that lock.
class CRateLink : public CUnknown, public IQMRateLink {
public:
    // A new link holding `enable` and `rate` (a playable rate).
    static HRESULT Create(VARIANT_BOOL enable, double rate,
                          Microsoft::WRL::ComPtr<IQMRateLink>* link);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE Attach(IQMRateLinkClient* client) override;
    void STDMETHODCALLTYPE Detach(IQMRateLinkClient* client) override;
    void STDMETHODCALLTYPE GetSettings(VARIANT_BOOL* enable, double* rate) override;
    HRESULT STDMETHODCALLTYPE ChangeEnable(VARIANT_BOOL enable) override;
    HRESULT STDMETHODCALLTYPE ChangeRate(double rate) override;
    void STDMETHODCALLTYPE StoreSettings(VARIANT_BOOL enable, double rate,
                                         BOOL changePoint) override;
    void STDMETHODCALLTYPE StartStream(IQMRateLinkClient* client) override;
    void STDMETHODCALLTYPE StartSegment(IQMRateLinkClient* client) override;
    HRESULT STDMETHODCALLTYPE ReadMap(QMRateMapPoint* points, ULONG capacity,
                                      ULONG* count) override;
    REFERENCE_TIME STDMETHODCALLTYPE MapInput(REFERENCE_TIME time) override;
    REFERENCE_TIME STDMETHODCALLTYPE MapOutput(REFERENCE_TIME time) override;

private:
    CRateLink(VARIANT_BOOL enable, double rate);

    struct Member {
        IQMRateLinkClient* client;
        // New segments of the member's stream since it started streaming.
        unsigned segments;
    };

    double EffectiveRateLocked() const;
    Member* FindLocked(IQMRateLinkClient* client);
    // The settings were stored: a change point when the effective rate moved from `before`
    // and `changePoint` is set, else the last segment takes the rate.
    void SettingsStoredLocked(double before, bool changePoint);
    void NotifyLocked();

    CCritSec m_lock{"RateLink.h: CRateLink.m_lock"};
    VARIANT_BOOL m_enable;
    double m_rate;
    CRateMap m_map;
    // The most new segments any member has had: the map's segment. A member with fewer
    // is still in a segment the map has left, and its position counts for no change point.
    unsigned m_segments = 0;
    std::vector<Member> m_members;
};
