#pragma once
#include <windows.h>

#include "retiming/IQMRateLink.h"

// What kind of stream a rate filter re-times.
enum QMRateLinkRole { QMRateLinkRole_Video = 1, QMRateLinkRole_Audio = 2 };

// A rate filter that shares a rate link with the other rate filters of its graph
// (IID_IQMRateLinkMember); the filters answer it from QueryInterface.
struct IQMRateLinkMember : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLinkRole(QMRateLinkRole* role) = 0;
    // S_OK and the link, or S_FALSE and null while the filter is on its own.
    virtual HRESULT STDMETHODCALLTYPE GetRateLink(IQMRateLink** link) = 0;
    // Joins `link`, taking its settings; null leaves the link, keeping the settings.
    virtual HRESULT STDMETHODCALLTYPE SetRateLink(IQMRateLink* link) = 0;
    // The enable flag and rate in force: its own alone, the link's while linked.
    virtual HRESULT STDMETHODCALLTYPE GetRateSettings(VARIANT_BOOL* enable, double* rate) = 0;
};
