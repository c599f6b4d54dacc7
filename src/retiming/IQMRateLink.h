#pragma once
#include <windows.h>
#include <strmif.h>

#include "retiming/RateMapPoint.h"

// What a rate link calls back on each engine attached to it. The link calls it under its
// own lock, so neither call may call the link again.
struct IQMRateLinkClient {
    // The furthest input time the engine's stream has mapped: its last input stop.
    virtual REFERENCE_TIME STDMETHODCALLTYPE LinkPosition() = 0;
    // The link's settings or map changed: the engine takes the settings and reads the map
    // again before its next sample.
    virtual void STDMETHODCALLTYPE OnLinkChanged(VARIANT_BOOL enable, double rate) = 0;

protected:
    ~IQMRateLinkClient() = default;
};

// One rate, one enable flag and one map from input to output time, shared by the re-timing
// engines of the rate filters in one graph (IID_IQMRateLink). Every engine maps its stream
// by the same map, so streams that stand at different input times still agree at each
// change. A client pointer stays valid from Attach to Detach.
struct IQMRateLink : public IUnknown {
    // The client joins the map of the current segment and takes the link's settings.
    virtual HRESULT STDMETHODCALLTYPE Attach(IQMRateLinkClient* client) = 0;
    virtual void STDMETHODCALLTYPE Detach(IQMRateLinkClient* client) = 0;

    virtual void STDMETHODCALLTYPE GetSettings(VARIANT_BOOL* enable, double* rate) = 0;
    // S_OK when the value changed (a change point for every stream), S_FALSE when it was
    // already held. The rate must be a playable one.
    virtual HRESULT STDMETHODCALLTYPE ChangeEnable(VARIANT_BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE ChangeRate(double rate) = 0;
    // Both values at once; with `changePoint` a change of the effective rate gets one,
    // without it the last segment takes the new rate from its start.
    virtual void STDMETHODCALLTYPE StoreSettings(VARIANT_BOOL enable, double rate,
                                                 BOOL changePoint) = 0;

    // The client's stream starts streaming: the map starts again, and so does the count of
    // new segments.
    virtual void STDMETHODCALLTYPE StartStream(IQMRateLinkClient* client) = 0;
    // The client's stream starts a new segment. The first stream to get a segment's start
    // restarts the map; the others join that map with their own, and until then their
    // positions count for no change point.
    virtual void STDMETHODCALLTYPE StartSegment(IQMRateLinkClient* client) = 0;
    // Copies the map's newest points (at most `capacity`).
    virtual HRESULT STDMETHODCALLTYPE ReadMap(QMRateMapPoint* points, ULONG capacity,
                                              ULONG* count) = 0;
    // Position conversions by the current map, in times relative to the segment's start.
    virtual REFERENCE_TIME STDMETHODCALLTYPE MapInput(REFERENCE_TIME time) = 0;
    virtual REFERENCE_TIME STDMETHODCALLTYPE MapOutput(REFERENCE_TIME time) = 0;
};
