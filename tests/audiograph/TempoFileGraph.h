#pragma once
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <ostream>
#include <vector>

#include "AudioFileGraph.h"
#include "common/Guids.h"

// A test sound file, and the WAVE file that holds its sound alone (itself, for a WAVE file).
struct SoundClip {
    const wchar_t* file;
    const wchar_t* sound;
    const char* name;
};
void PrintTo(const SoundClip& clip, std::ostream* os);

// The files with a 440 Hz tone at half scale: each format, mono and stereo, and the AVI.
extern const std::vector<SoundClip> kToneClips;
constexpr double kToneHz = 440.0;

// A rate the filter takes for the output from a point of the output time line on.
struct RateSwitch {
    REFERENCE_TIME outputTime;
    double rate;
};

// The rate every 200 ms of output: 1 -> 2 -> 0.5, and again, to the end of a 2 s clip.
std::vector<RateSwitch> SwitchingEvery200Ms();

// The audio tempo filter between the platform's parser and the capture sink.
class TempoFileGraph : public AudioFileGraph {
protected:
    void SetUp() override;

    // Plays `clip` through the filter at `rate` and answers what the sink captured.
    CapturedSound Stretch(const wchar_t* clip, double rate);
    // Plays `clip` through the filter, switching the rate from the sink's receive callback
    // as each sample's stop reaches the next switch's output time.
    CapturedSound StretchSwitching(const wchar_t* clip, const std::vector<RateSwitch>& switches);

    Microsoft::WRL::ComPtr<IBaseFilter> m_filter;
    Microsoft::WRL::ComPtr<IQMVDynRateCtrl> m_control;
    // Switches made by the receive callback, and put_Rate answers other than S_OK.
    std::atomic<int> m_switchesMade{0};
    std::atomic<int> m_switchesRefused{0};
};

// Removes the filter's saved settings, so a new filter starts from the defaults.
void DeleteAudioTempoSettings();
Microsoft::WRL::ComPtr<IBaseFilter> NewAudioTempoFilter();

// Frames at `rate` of `inputFrames`: round(inputFrames / rate).
size_t StretchedFrames(size_t inputFrames, double rate);
