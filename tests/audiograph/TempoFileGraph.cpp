/*
 * Puts a fresh tempo filter between a clip's parser and the capture sink and returns what the sink
 * received, at one rate or under a schedule of rates. SetUp makes and enables the filter; Stretch
 * and StretchSwitching then build the graph around it, play it to the end and hand back the
 * capture. Scheduled switches run in the sink's receive callback on the streaming thread, where
 * the output's own time stamps decide when each is due.
 */
#include "TempoFileGraph.h"

#include <cmath>

#include "audiofilter/AudioTempo.h"
#include "common/SettingsKey.h"

using Microsoft::WRL::ComPtr;

const std::vector<SoundClip> kToneClips = {
    {L"tone-u8-mono.wav", L"tone-u8-mono.wav", "U8Mono"},
    {L"tone-u8-stereo.wav", L"tone-u8-stereo.wav", "U8Stereo"},
    {L"tone-s16-mono.wav", L"tone-s16-mono.wav", "S16Mono"},
    {L"tone-s16-stereo.wav", L"tone-s16-stereo.wav", "S16Stereo"},
    {L"tone-s24-mono.wav", L"tone-s24-mono.wav", "S24Mono"},
    {L"tone-s24-stereo.wav", L"tone-s24-stereo.wav", "S24Stereo"},
    {L"tone-s32-mono.wav", L"tone-s32-mono.wav", "S32Mono"},
    {L"tone-s32-stereo.wav", L"tone-s32-stereo.wav", "S32Stereo"},
    {L"tone-f32-mono.wav", L"tone-f32-mono.wav", "F32Mono"},
    {L"tone-f32-stereo.wav", L"tone-f32-stereo.wav", "F32Stereo"},
    {L"tone-yuy2-s16-stereo.avi", L"tone-yuy2-s16-stereo-sound.wav", "AviS16Stereo"},
};

void PrintTo(const SoundClip& clip, std::ostream* os) {
    *os << clip.name;
}

namespace {

// 2000000 units of 100 ns, which is 200 ms.
constexpr REFERENCE_TIME kSwitchInterval = kUnitsPerSecond / 5;
constexpr REFERENCE_TIME kLongestOutput = 4 * kUnitsPerSecond;

} // namespace

std::vector<RateSwitch> SwitchingEvery200Ms() {
    const double cycle[] = {2.0, 0.5, 1.0};
    std::vector<RateSwitch> switches;
    int index = 0;
    // Gives 2.0 at 0.2 s, 0.5 at 0.4 s, 1.0 at 0.6 s, then 2.0 again, up to 3.8 s. Entries later
    // than the end of the output are simply never reached.
    for (REFERENCE_TIME at = kSwitchInterval; at < kLongestOutput; at += kSwitchInterval) {
        switches.push_back({at, cycle[index % 3]});
        ++index;
    }
    return switches;
}

void DeleteAudioTempoSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kAudioTempoSettingsKeyPath);
}

ComPtr<IBaseFilter> NewAudioTempoFilter() {
    HRESULT hr = S_OK;
    CUnknown* object = CAudioTempo::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    if (object != nullptr && SUCCEEDED(hr)) {
        // A new CUnknown object starts with a reference count of 0, so this query takes its first
        // reference and the ComPtr becomes the owner. The other branch has no reference to release
        // and deletes the object directly.
        object->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter));
    } else {
        delete object;
    }
    return filter;
}

size_t StretchedFrames(size_t inputFrames, double rate) {
    // Halves round up: 48001 frames at rate 2.0 give 24001.
    return static_cast<size_t>(std::llround(static_cast<double>(inputFrames) / rate));
}

void TempoFileGraph::SetUp() {
    // Done before the filter is created, so settings stored by an earlier test are gone by then.
    DeleteAudioTempoSettings();
    ASSERT_NO_FATAL_FAILURE(AudioFileGraph::SetUp());
    m_filter = NewAudioTempoFilter();
    ASSERT_TRUE(m_filter);
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
    ASSERT_EQ(S_OK, m_control->put_Enable(VARIANT_TRUE));
}

CapturedSound TempoFileGraph::Stretch(const wchar_t* clip, double rate) {
    EXPECT_EQ(S_OK, m_control->put_Rate(rate));
    Build(clip, m_filter.Get());
    // ASSERT macros need a function that returns void, so a failed Build is noticed here and Play
    // is skipped.
    if (!HasFatalFailure()) {
        Play();
    }
    return Captured();
}

CapturedSound TempoFileGraph::StretchSwitching(const wchar_t* clip,
                                               const std::vector<RateSwitch>& switches) {
    // The callback captures a copy and advances that one.
    size_t next = 0;
    IQMVDynRateCtrl* control = m_control.Get();
    // Runs on the streaming thread, one sample at a time, inside the filter's delivery.
    m_sink->SetReceiveCallback(
        [this, control, &switches, next](const AudioSampleRecord& sample) mutable {
            // A loop, because one sample can pass several switch times: a first sample that stops
            // at 0.5 s applies the switches of 0.2 s and 0.4 s in turn. A refused switch is
            // counted in both counters and not tried again.
            while (next < switches.size() && sample.stop >= switches[next].outputTime) {
                if (control->put_Rate(switches[next].rate) != S_OK) {
                    ++m_switchesRefused;
                }
                ++m_switchesMade;
                ++next;
            }
        });
    Build(clip, m_filter.Get());
    if (!HasFatalFailure()) {
        Play();
    }
    // The callback refers to the caller's switches, so it must not stay in the sink after this
    // returns.
    m_sink->SetReceiveCallback(nullptr);
    return Captured();
}
