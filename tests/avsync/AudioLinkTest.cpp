// The audio tempo filter as the rate link's audio member, beside the video rate filter.
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "avsync/MarkerGraph.h"
#include "filter/DynRateCtrl.h"
#include "support/PlatformSamples.h"
#include "support/PushGraphFixture.h"
#include "support/RateChain.h"
#include "support/TestGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

// Exercises the audio tempo filter and the video rate filter as two members of one rate link
// inside a DirectShow graph. The first tests read and write rate and enable through either filter
// while they join and leave the graph, using small helpers that fetch the link and the control
// interface. The last one pushes PCM blocks through the tempo filter, places the video engine at a
// chosen time, changes the rate midway and compares the output with the video engine's map. There
// the order matters: both stream positions must be set before the rate is written, since the later
// of them decides where the change falls.
constexpr DWORD kSamplesPerSecond = 48000;
constexpr WORD kChannels = 2;
// Two channels of 16 bits make 2 * 16 / 8 = 4 bytes; a change to the channel count or sample width
// has to change this as well.
constexpr long kFrameBytes = 4;
// At 48000 Hz a block lasts 21.33 ms, so many block edges fall between whole reference time units.
constexpr long kBlockFrames = 1024;
constexpr int kBlocks = 20;
constexpr DWORD kEndWaitMs = 10000;

CMediaType StereoPcmType() {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = kChannels;
    wave.nSamplesPerSec = kSamplesPerSecond;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = kFrameBytes;
    wave.nAvgBytesPerSec = kFrameBytes * kSamplesPerSecond;
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetSampleSize(kFrameBytes);
    type.SetTemporalCompression(FALSE);
    // SetFormat copies the structure into the media type, so the local wave may go out of scope on
    // return.
    type.SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof(wave));
    return type;
}

// The division truncates: frame 5120 gives 1066666, not 1066666.67, so a time can lie just before
// its frame.
REFERENCE_TIME TimeOfFrame(int64_t frame) {
    return frame * kSecond / kSamplesPerSecond;
}

// Adding half a second's worth of units before dividing rounds to the nearest frame, which undoes
// the truncation in TimeOfFrame: 1066666 comes back as frame 5120, where plain division would give
// 5119.
int64_t FrameOfTime(REFERENCE_TIME time) {
    return (time * kSamplesPerSecond + kSecond / 2) / kSecond;
}

// Yields null both when the filter lacks the member interface and when it has no link, so a test
// that needs to tell these apart has to query the member itself.
ComPtr<IQMRateLink> LinkOf(IBaseFilter* filter) {
    ComPtr<IQMRateLinkMember> member;
    ComPtr<IQMRateLink> link;
    if (SUCCEEDED(filter->QueryInterface(IID_IQMRateLinkMember,
                                         reinterpret_cast<void**>(member.GetAddressOf())))) {
        member->GetRateLink(link.GetAddressOf());
    }
    return link;
}

// Tests dereference the result without a check, so the filter passed in must implement the
// interface.
ComPtr<IQMVDynRateCtrl> ControlOf(IBaseFilter* filter) {
    ComPtr<IQMVDynRateCtrl> control;
    filter->QueryInterface(IID_PPV_ARGS(&control));
    return control;
}

// The tempo filter answers the member interface as the audio member, alone without a link.
TEST(AudioLinkMember, AnswersTheAudioRole) {
    ComPtr<IBaseFilter> audio = NewAudioTempoFilter();
    ASSERT_TRUE(audio);
    ComPtr<IQMRateLinkMember> member;
    ASSERT_EQ(S_OK, audio->QueryInterface(IID_IQMRateLinkMember,
                                          reinterpret_cast<void**>(member.GetAddressOf())));
    QMRateLinkRole role{};
    ASSERT_EQ(S_OK, member->GetLinkRole(&role));
    EXPECT_EQ(QMRateLinkRole_Audio, role);
    ComPtr<IQMRateLink> link;
    // S_FALSE is also a success code, so the exact comparison is what separates "no link" from
    // "link returned".
    EXPECT_EQ(S_FALSE, member->GetRateLink(link.GetAddressOf()));
    EXPECT_EQ(nullptr, link.Get());
}

class AudioLinkOrder : public testing::TestWithParam<bool> {};

// Whichever joins the graph first, the two filters share one rate and one enable flag; the
// tempo filter leaving the graph takes its own way again.
TEST_P(AudioLinkOrder, RateAndEnableGoBothWaysUntilTheAudioFilterLeaves) {
    const bool audioFirst = GetParam();
    ComPtr<IGraphBuilder> graph = CreateFilterGraph();
    ComPtr<IBaseFilter> video = NewRateControlFilter();
    ComPtr<IBaseFilter> audio = NewAudioTempoFilter();
    ASSERT_TRUE(graph && video && audio);
    const ComPtr<IQMVDynRateCtrl> videoControl = ControlOf(video.Get());
    const ComPtr<IQMVDynRateCtrl> audioControl = ControlOf(audio.Get());
    ASSERT_HRESULT_SUCCEEDED(videoControl->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    ASSERT_HRESULT_SUCCEEDED(audioControl->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    // These are borrowed pointers; video and audio above hold the references for the whole test.
    IBaseFilter* first = audioFirst ? audio.Get() : video.Get();
    IBaseFilter* second = audioFirst ? video.Get() : audio.Get();
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(first, L"First"));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(second, L"Second"));
    ASSERT_NE(nullptr, LinkOf(audio.Get()).Get());
    EXPECT_EQ(LinkOf(audio.Get()).Get(), LinkOf(video.Get()).Get());

    double firstRate = 0.0;
    double secondRate = 0.0;
    ASSERT_EQ(S_OK, ControlOf(first)->get_Rate(&firstRate));
    ASSERT_EQ(S_OK, ControlOf(second)->get_Rate(&secondRate));
    // Equal defaults could satisfy this on their own; the writes of 2.5 and 0.5 below are what
    // show that the value is shared.
    EXPECT_EQ(firstRate, secondRate);
    double rate = 0.0;
    ASSERT_EQ(S_OK, videoControl->put_Rate(2.5));
    ASSERT_EQ(S_OK, audioControl->get_Rate(&rate));
    EXPECT_EQ(2.5, rate);
    ASSERT_EQ(S_OK, audioControl->put_Rate(0.5));
    ASSERT_EQ(S_OK, videoControl->get_Rate(&rate));
    EXPECT_EQ(0.5, rate);
    ASSERT_EQ(S_OK, audioControl->put_Enable(VARIANT_FALSE));
    // Starts as the opposite of the expected value, so a getter that leaves it untouched fails the
    // check.
    VARIANT_BOOL enable = VARIANT_TRUE;
    ASSERT_EQ(S_OK, videoControl->get_Enable(&enable));
    EXPECT_EQ(VARIANT_FALSE, enable);

    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(audio.Get()));
    EXPECT_EQ(nullptr, LinkOf(audio.Get()).Get());
    // A value different from the shared 0.5, so a write that still reached the video filter would
    // show in the next read.
    ASSERT_EQ(S_OK, audioControl->put_Rate(4.0));
    ASSERT_EQ(S_OK, videoControl->get_Rate(&rate));
    EXPECT_EQ(0.5, rate);
    graph->RemoveFilter(video.Get());
}

INSTANTIATE_TEST_SUITE_P(AudioLink, AudioLinkOrder, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "AudioFirst" : "VideoFirst");
                         });

// The name doubles as the test name suffix, so it must be unique and made of characters GoogleTest
// accepts there.
struct JoinCase {
    const char* name;
    bool audioFirst;
    // The filter that leaves the graph afterwards.
    Through leaver;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes; it has to stay in the
// namespace of JoinCase to be found.
std::ostream& operator<<(std::ostream& out, const JoinCase& c) {
    return out << c.name;
}

class AudioLinkJoin : public testing::TestWithParam<JoinCase> {};

// The filter that joins second takes the settings the first one has, whichever it is; a
// filter that leaves keeps the shared settings it had.
TEST_P(AudioLinkJoin, SecondFilterTakesTheFirstOnesSettings) {
    const JoinCase& c = GetParam();
    ComPtr<IGraphBuilder> graph = CreateFilterGraph();
    ComPtr<IBaseFilter> video = NewRateControlFilter();
    ComPtr<IBaseFilter> audio = NewAudioTempoFilter();
    ASSERT_TRUE(graph && video && audio);
    ASSERT_HRESULT_SUCCEEDED(ControlOf(video.Get())->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    ASSERT_HRESULT_SUCCEEDED(ControlOf(audio.Get())->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
    IBaseFilter* first = c.audioFirst ? audio.Get() : video.Get();
    IBaseFilter* second = c.audioFirst ? video.Get() : audio.Get();
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(first, L"First"));
    // Written before the second filter joins, so 2.5 and the cleared enable flag can reach that
    // filter only by way of joining.
    ASSERT_EQ(S_OK, ControlOf(first)->put_Rate(2.5));
    ASSERT_EQ(S_OK, ControlOf(first)->put_Enable(VARIANT_FALSE));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(second, L"Second"));
    ASSERT_NE(nullptr, LinkOf(second).Get());

    for (IBaseFilter* filter : {first, second}) {
        double rate = 0.0;
        VARIANT_BOOL enable = VARIANT_TRUE;
        ASSERT_EQ(S_OK, ControlOf(filter)->get_Rate(&rate));
        ASSERT_EQ(S_OK, ControlOf(filter)->get_Enable(&enable));
        EXPECT_EQ(2.5, rate) << (filter == first ? "first" : "second");
        EXPECT_EQ(VARIANT_FALSE, enable) << (filter == first ? "first" : "second");
    }
    // Changes the rate once more while linked, so the leaver must keep the latest shared value,
    // 0.5, and not the 2.5 from the time of joining. In two of the four cases the leaver is the
    // first filter, which got 0.5 through the link.
    ASSERT_EQ(S_OK, ControlOf(second)->put_Rate(0.5));
    IBaseFilter* leaver = c.leaver == Through::Video ? video.Get() : audio.Get();
    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(leaver));
    EXPECT_EQ(nullptr, LinkOf(leaver).Get());
    double rate = 0.0;
    VARIANT_BOOL enable = VARIANT_TRUE;
    ASSERT_EQ(S_OK, ControlOf(leaver)->get_Rate(&rate));
    ASSERT_EQ(S_OK, ControlOf(leaver)->get_Enable(&enable));
    EXPECT_EQ(0.5, rate);
    EXPECT_EQ(VARIANT_FALSE, enable);
    graph->RemoveFilter(c.leaver == Through::Video ? audio.Get() : video.Get());
}

INSTANTIATE_TEST_SUITE_P(AudioLink, AudioLinkJoin,
                         testing::Values(JoinCase{"VideoFirstAudioLeaves", false, Through::Audio},
                                         JoinCase{"VideoFirstVideoLeaves", false, Through::Video},
                                         JoinCase{"AudioFirstAudioLeaves", true, Through::Audio},
                                         JoinCase{"AudioFirstVideoLeaves", true, Through::Video}),
                         [](const testing::TestParamInfo<JoinCase>& param) {
                             return std::string(param.param.name);
                         });

// The change is expected at the later of the two stream positions, so videoAt matters to the
// result only when it lies beyond the sound's 106.67 ms.
struct SplitCase {
    const char* name;
    // Where the video stream stands when the rate changes; the sound stands at 5 blocks.
    REFERENCE_TIME videoAt;
    double rate;
    // Which filter's control receives the new rate; the expected output does not depend on it.
    Through through;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
    return out << c.name;
}

// Test source -> tempo filter -> test sink, with a video rate filter in the same graph whose
// engine the test feeds directly, so the video stream stands where a case says.
class AudioChangePoint : public PushGraphFixture, public testing::WithParamInterface<SplitCase> {
protected:
    // Only the tempo filter is connected into the stream. The video filter is merely added to the
    // graph, which is enough for the two to share a link, and it joins second.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreateGraph(StereoPcmType()));
        m_video = NewRateControlFilter();
        m_audio = NewAudioTempoFilter();
        ASSERT_TRUE(m_video && m_audio);
        ASSERT_HRESULT_SUCCEEDED(
            ControlOf(m_video.Get())->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
        ASSERT_HRESULT_SUCCEEDED(
            ControlOf(m_audio.Get())->ResetToDefaultsEx(QMVDynRate_APILEVEL_1));
        ASSERT_NO_FATAL_FAILURE(AddAndConnectFilter(m_audio.Get(), L"Tempo"));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_video.Get(), L"Video rate"));
    }

    // Times are computed from the absolute frame number, so rounding does not build up and the
    // stop of one block equals the start of the next. A failed assertion leaves only this helper,
    // hence the ASSERT_NO_FATAL_FAILURE around its calls.
    void DeliverBlocks(int first, int count) {
        for (int block = first; block < first + count; ++block) {
            TestSampleSetup setup;
            setup.start = TimeOfFrame(int64_t{block} * kBlockFrames);
            setup.stop = TimeOfFrame(int64_t{block + 1} * kBlockFrames);
            setup.length = kBlockFrames * kFrameBytes;
            setup.seed = static_cast<BYTE>(block * 7);
            ASSERT_EQ(S_OK, m_source->Deliver(setup)) << "block " << block;
        }
    }

    // The cast is unchecked and holds only because m_video comes from NewRateControlFilter. The
    // reference is valid as long as m_video keeps the filter alive.
    CRateEngine& VideoEngine() { return static_cast<CDynRateCtrl*>(m_video.Get())->Engine(); }

    ComPtr<IBaseFilter> m_video;
    ComPtr<IBaseFilter> m_audio;
};

// The sound changes rate at the frame where the shared map does, also inside one of its
// samples: its output then lasts exactly as long as the map says, with no gap or overlap.
TEST_P(AudioChangePoint, OutputFollowsTheSharedMapFrameForFrame) {
    const SplitCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunWithoutClock());
    constexpr int kBlocksBefore = 5;
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(0, kBlocksBefore));
    PlatformSamples samples;
    ASSERT_TRUE(samples.Ok());
    // Stands in for a video stream that has played up to videoAt; it must come before put_Rate,
    // which takes the change point from the positions reached so far.
    ASSERT_EQ(S_OK, VideoEngine().Transform(samples.WithTimes(0, c.videoAt).Get()));
    ASSERT_EQ(
        S_OK,
        ControlOf(c.through == Through::Video ? m_video.Get() : m_audio.Get())->put_Rate(c.rate));
    // With the video at 120 ms, frame 5760, the first block sent here covers frames 5120 to 6143
    // and is split: 640 frames at the old rate, 384 at the new one.
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(kBlocksBefore, kBlocks - kBlocksBefore));
    ASSERT_EQ(S_OK, m_source->DeliverEndOfStream());
    // The recorded samples are read after end of stream has arrived, so the tail of the output is
    // counted too. The time limit turns a stalled stream into a failure.
    ASSERT_TRUE(m_sink->WaitForEndOfStream(kEndWaitMs));

    const int64_t inputFrames = int64_t{kBlocks} * kBlockFrames;
    const REFERENCE_TIME audioAt = TimeOfFrame(int64_t{kBlocksBefore} * kBlockFrames);
    // Neither stream can change rate in a part it has already passed, so the later position wins:
    // video at 40 ms against sound at 106.67 ms gives frame 5120.
    const int64_t changeFrame = FrameOfTime(c.videoAt > audioAt ? c.videoAt : audioAt);
    // Frames before the change count one for one, the rest are divided by the rate. For 120 ms and
    // rate 2.0: 5760 + (20480 - 5760) / 2 = 13120 frames.
    const double expected =
        static_cast<double>(changeFrame) + static_cast<double>(inputFrames - changeFrame) / c.rate;
    const std::vector<SampleRecord> out = m_sink->Samples();
    ASSERT_FALSE(out.empty());
    int64_t frames = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        frames += out[i].length / kFrameBytes;
        if (i > 0) {
            // Compared exactly, since even one unit between neighbouring samples would be a gap or
            // an overlap.
            EXPECT_EQ(out[i - 1].stop, out[i].start) << "sample " << i;
        }
    }
    // One frame of tolerance covers results that are not whole, such as 6144 + 14336 / 3 =
    // 10922.67 at rate 3.0.
    EXPECT_NEAR(expected, static_cast<double>(frames), 1.0);
    // The sound ends where the video's map puts the end of the input.
    EXPECT_NEAR(static_cast<double>(VideoEngine().InputToOutputTime(TimeOfFrame(inputFrames))),
                static_cast<double>(out.back().stop), static_cast<double>(TimeOfFrame(1)));
}

// At 48000 Hz, 120 ms is frame 5760, inside the sixth block, while 128 ms is frame 6144, exactly 6
// * 1024 and so a block edge. 40 ms lies behind the sound, which makes the sound's own position
// the change point.
INSTANTIATE_TEST_SUITE_P(
    AudioLink, AudioChangePoint,
    testing::Values(SplitCase{"VideoAheadInsideASample", 120 * kMs, 2.0, Through::Video},
                    SplitCase{"VideoAheadSlowerThroughAudio", 120 * kMs, 0.5, Through::Audio},
                    SplitCase{"VideoAheadAtASampleEdge", 128 * kMs, 3.0, Through::Video},
                    SplitCase{"SoundAhead", 40 * kMs, 2.0, Through::Audio}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

} // namespace
