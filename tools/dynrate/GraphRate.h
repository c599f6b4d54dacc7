#pragma once
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/Guids.h"
#include "dynrate/RateSchedule.h"
#include "platform/CritSec.h"

// The rate the picture and the sound play at: the one place where dynrate changes it. Until
// the two filters link, it sets the rate on each filter itself, one call each: the video
// filter's at once on the video streaming thread, the audio filter's on the audio streaming
// thread right before its next sample enters the filter. A filter takes a new rate at its
// next sample either way; calling it from the audio thread makes the rate recorded for each
// sound sample the one the filter applied to it.
class CGraphRate {
public:
    void SetVideoControl(Microsoft::WRL::ComPtr<IQMVDynRateCtrl> control) {
        m_video = std::move(control);
    }
    // None: a run without sound.
    void SetAudioControl(Microsoft::WRL::ComPtr<IQMVDynRateCtrl> control) {
        m_audio = std::move(control);
    }

    // Enables the filters and has each take every rate of the schedule, then the initial
    // rate; false with the reason when one refuses a rate.
    HRESULT Prepare(const CRateSchedule& schedule, std::string* error);

    // From the video streaming thread, for a scheduled change.
    void Change(const CRateSchedule::Change& change);
    // The entries in the order they applied, the initial rate first: an entry's index is
    // its change number.
    std::vector<CRateSchedule::Change> Applied() const;
    // The rate in force and the number of changes made so far.
    double Rate() const { return m_rate; }
    unsigned ChangeCount() const { return m_changes; }

    // What the audio filter plays the next sample at.
    struct AudioRate {
        double rate;
        unsigned change; // changes applied before this sample
        bool changed;    // this sample is the first at a new change
    };
    // On the audio streaming thread, before each sample enters the audio filter: a change
    // made since the sample before reaches the audio filter now.
    AudioRate ApplyToAudio();

private:
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_video;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_audio;
    std::atomic<double> m_rate{1.0};
    std::atomic<unsigned> m_changes{0};
    // The latest change, taken by the audio thread.
    mutable CCritSec m_lock{"GraphRate.h: CGraphRate.m_lock"};
    std::vector<CRateSchedule::Change> m_applied;
    double m_postedRate = 1.0;
    unsigned m_postedChange = 0;
    // Audio streaming thread only.
    unsigned m_audioChange = 0;
    double m_audioRate = 1.0;
};
