#pragma once
#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "common/Guids.h"
#include "dynrate/AppliedChange.h"
#include "dynrate/RateSchedule.h"
#include "platform/CritSec.h"
#include "retiming/IQMRateLink.h"

// The rate the picture and the sound play at: the one place where dynrate changes it, by
// one call on the rate filter. With the sound beside it the two filters share one rate link,
// so that call applies to both, and they change at one input time, the one the link's map
// chose; each change records that point as read from the map.
class CGraphRate {
public:
    void SetVideoControl(Microsoft::WRL::ComPtr<IQMVDynRateCtrl> control) {
        m_video = std::move(control);
    }
    // The audio tempo filter, when the sound plays: it must share the rate filter's link.
    void SetAudioFilter(Microsoft::WRL::ComPtr<IUnknown> filter) { m_audio = std::move(filter); }

    // Enables the filter and has it take every rate of the schedule, then the initial rate;
    // with sound, checks that the filters share one link. False with the reason when not.
    HRESULT Prepare(const CRateSchedule& schedule, std::string* error);
    bool IsLinked() const { return m_link != nullptr; }

    // From the video streaming thread, for a scheduled change, after the picture's sample
    // that ended at `videoInput` (input time) and `videoOutput`. Alone the filter changes
    // there; linked, where the shared map put the change.
    AppliedChange Change(const CRateSchedule::Change& change, REFERENCE_TIME videoInput,
                         REFERENCE_TIME videoOutput);
    // The entries in the order they applied, the initial rate first: an entry's index is
    // its change number.
    std::vector<AppliedChange> Applied() const;

private:
    HRESULT FindSharedLink(std::string* error);

    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_video;
    Microsoft::WRL::ComPtr<IUnknown> m_audio;
    Microsoft::WRL::ComPtr<IQMRateLink> m_link;
    mutable CCritSec m_lock{"GraphRate.h: CGraphRate.m_lock"};
    std::vector<AppliedChange> m_applied;
};
