#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <wrl/client.h>

#include "ratelink/LinkedStream.h"
#include "retiming/RateLink.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr double kSchedule[] = {2.0, 0.5, 3.0, 1.0};
constexpr REFERENCE_TIME kLead = 200 * kMillisecond;
constexpr REFERENCE_TIME kSecond = 1000 * kMillisecond;

// The map both streams must follow, written plainly: a point at each change.
struct ExpectedMap {
    struct Point {
        REFERENCE_TIME input;
        double output;
        double rate;
    };
    std::vector<Point> points{{0, 0.0, 1.0}};

    void Change(REFERENCE_TIME at, double rate) {
        const Point& last = points.back();
        points.push_back(
            {at, last.output + static_cast<double>(at - last.input) / last.rate, rate});
    }
    double Map(REFERENCE_TIME time) const {
        const Point* point = &points.front();
        for (const Point& p : points) {
            if (p.input <= time) {
                point = &p;
            }
        }
        return point->output + static_cast<double>(time - point->input) / point->rate;
    }
};

// Each sample starts where the one before it stopped.
void ExpectContiguous(const std::vector<MappedSample>& mapped, const char* stream) {
    for (size_t i = 1; i < mapped.size(); ++i) {
        ASSERT_EQ(mapped[i - 1].outputStop, mapped[i].outputStart) << stream << " sample " << i;
    }
}

// Every input time at which both streams have a sample boundary maps to the same output
// time in both: the streams' offset is zero.
size_t ExpectSameOutputAtCommonTimes(const std::vector<MappedSample>& a,
                                     const std::vector<MappedSample>& b) {
    std::map<REFERENCE_TIME, REFERENCE_TIME> boundaries;
    for (const MappedSample& sample : a) {
        boundaries[sample.inputStart] = sample.outputStart;
    }
    size_t compared = 0;
    for (const MappedSample& sample : b) {
        const auto found = boundaries.find(sample.inputStart);
        if (found != boundaries.end()) {
            EXPECT_EQ(found->second, sample.outputStart) << "input time " << sample.inputStart;
            ++compared;
        }
    }
    return compared;
}

class LinkedEnginesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(CRateLink::Create(CRateEngine::Enabled, 1.0, &link));
        ASSERT_HRESULT_SUCCEEDED(videoEngine.Link(link.Get()));
        ASSERT_HRESULT_SUCCEEDED(audioEngine.Link(link.Get()));
        ASSERT_TRUE(video.Ok());
        ASSERT_TRUE(audio.Ok());
    }

    // Each stream on its own thread, up to its own input time.
    void PushOnTwoThreads(REFERENCE_TIME videoUntil, REFERENCE_TIME audioUntil) {
        bool videoOk = false;
        bool audioOk = false;
        std::thread videoThread([&] { videoOk = video.PushUntil(videoUntil); });
        std::thread audioThread([&] { audioOk = audio.PushUntil(audioUntil); });
        videoThread.join();
        audioThread.join();
        ASSERT_TRUE(videoOk);
        ASSERT_TRUE(audioOk);
    }

    ComPtr<IQMRateLink> link;
    CRateEngine videoEngine;
    CRateEngine audioEngine;
    LinkedStream video{videoEngine, kVideoFrame};
    LinkedStream audio{audioEngine, kAudioBlock};
};

// The video stream 200 ms ahead of the audio at each change, the changes made through
// either engine: both follow one map whose points lie where the video stood.
TEST_F(LinkedEnginesTest, StreamsAtDifferentPositionsShareEveryChangePoint) {
    ExpectedMap expected;
    REFERENCE_TIME audioAt = 0;
    for (size_t i = 0; i < std::size(kSchedule); ++i) {
        audioAt += kSecond;
        ASSERT_NO_FATAL_FAILURE(PushOnTwoThreads(audioAt + kLead, audioAt));
        CRateEngine& through = i % 2 == 0 ? videoEngine : audioEngine;
        ASSERT_TRUE(through.ChangeRate(kSchedule[i]));
        expected.Change(audioAt + kLead, kSchedule[i]);
        EXPECT_EQ(kSchedule[i], videoEngine.GetRate());
        EXPECT_EQ(kSchedule[i], audioEngine.GetRate());
    }
    ASSERT_NO_FATAL_FAILURE(PushOnTwoThreads(6 * kSecond, 6 * kSecond));

    ExpectContiguous(video.Mapped(), "video");
    ExpectContiguous(audio.Mapped(), "audio");
    EXPECT_EQ(video.Mapped().size(), ExpectSameOutputAtCommonTimes(audio.Mapped(), video.Mapped()));
    for (const LinkedStream* stream : {&video, &audio}) {
        for (const MappedSample& sample : stream->Mapped()) {
            ASSERT_NEAR(expected.Map(sample.inputStart), static_cast<double>(sample.outputStart),
                        1.0)
                << "input " << sample.inputStart;
            ASSERT_NEAR(expected.Map(sample.inputStop), static_cast<double>(sample.outputStop), 1.0)
                << "input " << sample.inputStop;
        }
    }
    // Durations and the seeking conversions of both agree too.
    constexpr REFERENCE_TIME kClip = 10 * kSecond;
    EXPECT_EQ(videoEngine.GetAdjustedDuration(kClip), audioEngine.GetAdjustedDuration(kClip));
    EXPECT_NEAR(expected.Map(kClip), static_cast<double>(audioEngine.GetAdjustedDuration(kClip)),
                1.0);
    for (REFERENCE_TIME t = 0; t <= 6 * kSecond; t += 250 * kMillisecond) {
        EXPECT_EQ(videoEngine.InputToOutputTime(t), audioEngine.InputToOutputTime(t)) << t;
        EXPECT_NEAR(
            static_cast<double>(t),
            static_cast<double>(videoEngine.OutputToInputTime(videoEngine.InputToOutputTime(t))),
            1.0)
            << t;
    }
}

// A sample of the stream that is behind may straddle the change point: its start maps by
// the old rate, its stop by the new one.
TEST_F(LinkedEnginesTest, SampleAcrossTheChangePointMapsEachEndByItsSegment) {
    ASSERT_TRUE(audio.PushUntil(kSecond + kAudioBlock));
    ASSERT_TRUE(video.PushUntil(kSecond));
    // The audio stands at 1.01 s; the next video frame runs 1.0 s to 1.04 s.
    ASSERT_TRUE(videoEngine.ChangeRate(2.0));
    ASSERT_TRUE(video.Push());
    const MappedSample& frame = video.Mapped().back();
    EXPECT_EQ(kSecond, frame.outputStart);
    EXPECT_EQ(kSecond + kAudioBlock + (kVideoFrame - kAudioBlock) / 2, frame.outputStop);
}

// Changes from a third thread while both streams run freely: whatever the streams' positions
// when a change lands, both keep one map and each its unbroken time line.
TEST_F(LinkedEnginesTest, ConcurrentChangesKeepBothStreamsOnOneMap) {
    constexpr int kChanges = 24;
    constexpr int kSamplesBetweenChanges = 40;
    std::atomic<int> videoCount{0};
    std::atomic<int> audioCount{0};
    std::atomic<bool> done{false};
    ASSERT_TRUE(video.PushUntil(kLead));
    const auto run = [&done](LinkedStream& stream, std::atomic<int>& count) {
        while (!done.load()) {
            if (!stream.Push()) {
                return;
            }
            count.fetch_add(1);
        }
    };
    std::thread videoThread(run, std::ref(video), std::ref(videoCount));
    std::thread audioThread(run, std::ref(audio), std::ref(audioCount));
    for (int i = 0; i < kChanges; ++i) {
        const int videoTarget = videoCount.load() + kSamplesBetweenChanges;
        const int audioTarget = audioCount.load() + kSamplesBetweenChanges;
        while (videoCount.load() < videoTarget || audioCount.load() < audioTarget) {
            std::this_thread::yield();
        }
        CRateEngine& through = i % 2 == 0 ? videoEngine : audioEngine;
        through.ChangeRate(kSchedule[static_cast<size_t>(i) % std::size(kSchedule)]);
    }
    done.store(true);
    videoThread.join();
    audioThread.join();

    ExpectContiguous(video.Mapped(), "video");
    ExpectContiguous(audio.Mapped(), "audio");
    EXPECT_GT(ExpectSameOutputAtCommonTimes(video.Mapped(), audio.Mapped()), 100u);
}

TEST_F(LinkedEnginesTest, EnableFlagIsSharedAndChangesAtOnePoint) {
    ASSERT_TRUE(videoEngine.ChangeRate(2.0));
    ASSERT_TRUE(audio.PushUntil(kSecond));
    ASSERT_TRUE(video.PushUntil(kSecond + kLead));
    ASSERT_TRUE(audioEngine.ChangeEnable(VARIANT_FALSE));
    EXPECT_EQ(VARIANT_FALSE, videoEngine.GetEnable());
    EXPECT_EQ(1.0, videoEngine.EffectiveRate());
    ASSERT_TRUE(audio.PushUntil(2 * kSecond));
    ASSERT_TRUE(video.PushUntil(2 * kSecond));
    ExpectContiguous(audio.Mapped(), "audio");
    EXPECT_EQ(video.Mapped().size(), ExpectSameOutputAtCommonTimes(audio.Mapped(), video.Mapped()));
    // Disabled from 1.2 s: 0.6 s of output by then, then input time passes unchanged.
    EXPECT_EQ(6 * kSecond / 10 + 8 * kSecond / 10, audio.Mapped().back().outputStop);
}

// After a seek every stream gets a new segment; the first to get it restarts the map, and
// until the other gets its own, the other's old position is no change point. Once both
// have theirs, they share the new map.
TEST_F(LinkedEnginesTest, NewSegmentRestartsTheMapForEveryStream) {
    ASSERT_TRUE(videoEngine.ChangeRate(2.0));
    ASSERT_TRUE(audio.PushUntil(3 * kSecond));
    ASSERT_TRUE(video.PushUntil(3 * kSecond));

    video.NewSegment();
    ASSERT_TRUE(video.PushUntil(kSecond));
    EXPECT_EQ(kSecond / 2, video.Mapped().back().outputStop);
    // A change now lies where the video stands in the new segment, not at the audio's 3 s.
    ASSERT_TRUE(audioEngine.ChangeRate(0.5));
    ASSERT_TRUE(video.PushUntil(2 * kSecond));
    EXPECT_EQ(kSecond / 2 + 2 * kSecond, video.Mapped().back().outputStop);

    audio.NewSegment();
    ASSERT_TRUE(audio.PushUntil(2 * kSecond));
    ExpectContiguous(audio.Mapped(), "audio");
    EXPECT_EQ(video.Mapped().size(), ExpectSameOutputAtCommonTimes(audio.Mapped(), video.Mapped()));
}

// Starting to stream restarts the map for all: a stream that starts and then gets its first
// new segment does not leave the other, which gets its new segment later, on another map.
TEST_F(LinkedEnginesTest, StreamStartAndFirstSegmentsKeepOneMap) {
    ASSERT_TRUE(videoEngine.ChangeRate(2.0));
    ASSERT_TRUE(video.PushUntil(kSecond));
    ASSERT_TRUE(audio.PushUntil(kSecond));
    // A new run: both start, then each gets the source's new segment on its own thread's time.
    videoEngine.ResetStream();
    audioEngine.ResetStream();
    video.NewSegment();
    ASSERT_TRUE(video.PushUntil(kSecond));
    audio.NewSegment();
    ASSERT_TRUE(audio.PushUntil(kSecond / 2));
    ASSERT_TRUE(audioEngine.ChangeRate(4.0));
    ASSERT_TRUE(video.PushUntil(2 * kSecond));
    ASSERT_TRUE(audio.PushUntil(2 * kSecond));
    EXPECT_EQ(video.Mapped().size(), ExpectSameOutputAtCommonTimes(audio.Mapped(), video.Mapped()));
    // The change lies at the video's 1 s.
    EXPECT_EQ(kSecond / 2 + kSecond / 4, video.Mapped().back().outputStop);
}

// Joining takes the link's settings; leaving keeps them, and the stream goes on unbroken
// while changes no longer pass between the engines.
TEST(RateLinkMembership, JoiningTakesTheLinksSettingsAndLeavingKeepsThem) {
    ComPtr<IQMRateLink> link;
    ASSERT_HRESULT_SUCCEEDED(CRateLink::Create(CRateEngine::Enabled, 2.0, &link));
    CRateEngine first;
    CRateEngine second;
    ASSERT_TRUE(first.ChangeRate(3.0));
    ASSERT_HRESULT_SUCCEEDED(first.Link(link.Get()));
    ASSERT_HRESULT_SUCCEEDED(second.Link(link.Get()));
    EXPECT_EQ(2.0, first.GetRate());
    EXPECT_EQ(link.Get(), first.CurrentLink().Get());

    LinkedStream stream(first, kVideoFrame);
    ASSERT_TRUE(stream.Ok());
    ASSERT_TRUE(stream.PushUntil(kSecond));
    first.Unlink();
    EXPECT_EQ(nullptr, first.CurrentLink().Get());
    EXPECT_EQ(2.0, first.GetRate());
    ASSERT_TRUE(first.ChangeRate(0.5));
    EXPECT_EQ(2.0, second.GetRate());
    ASSERT_TRUE(second.ChangeRate(4.0));
    EXPECT_EQ(0.5, first.GetRate());
    ASSERT_TRUE(stream.PushUntil(2 * kSecond));
    ExpectContiguous(stream.Mapped(), "alone again");
    EXPECT_EQ(kSecond / 2 + 2 * kSecond, stream.Mapped().back().outputStop);
}

// The settings listener (the quality thread's wake-up) hears a change made through the
// other engine.
TEST(RateLinkMembership, ChangeThroughOneEngineReachesTheOthersListener) {
    ComPtr<IQMRateLink> link;
    ASSERT_HRESULT_SUCCEEDED(CRateLink::Create(CRateEngine::Enabled, 1.0, &link));
    CRateEngine first;
    CRateEngine second;
    int heard = 0;
    second.SetSettingsListener([](void* count) { ++*static_cast<int*>(count); }, &heard);
    ASSERT_HRESULT_SUCCEEDED(first.Link(link.Get()));
    ASSERT_HRESULT_SUCCEEDED(second.Link(link.Get()));
    heard = 0;
    ASSERT_TRUE(first.ChangeRate(5.0));
    EXPECT_EQ(1, heard);
    EXPECT_EQ(5.0, second.EffectiveRate());
    EXPECT_FALSE(first.ChangeRate(5.0));
    EXPECT_EQ(1, heard);
}

// What a filter that stretches its input learns of a change: where it takes effect and the
// rate from there.
TEST_F(LinkedEnginesTest, NextRateChangeTellsTheStreamBehindWhereToSwitch) {
    ASSERT_TRUE(audio.PushUntil(kSecond));
    ASSERT_TRUE(video.PushUntil(kSecond + kLead));
    CRateEngine::RateChange change{};
    EXPECT_FALSE(audioEngine.NextRateChange(&change));
    ASSERT_TRUE(videoEngine.ChangeRate(2.0));
    ASSERT_TRUE(audioEngine.NextRateChange(&change));
    EXPECT_EQ(kSecond + kLead, change.inputTime);
    EXPECT_EQ(2.0, change.rate);
    ASSERT_TRUE(videoEngine.NextRateChange(&change));
    EXPECT_EQ(kSecond + kLead, change.inputTime);
    ASSERT_TRUE(audio.PushUntil(kSecond + kLead + kAudioBlock));
    EXPECT_FALSE(audioEngine.NextRateChange(&change));
}

TEST(RateEngineAlone, NextRateChangeIsThePendingChangeAtTheLastStop) {
    PlatformSamples samples;
    ASSERT_TRUE(samples.Ok());
    CRateEngine engine;
    LinkedStream stream(engine, kVideoFrame);
    ASSERT_TRUE(stream.PushUntil(kSecond));
    CRateEngine::RateChange change{};
    EXPECT_FALSE(engine.NextRateChange(&change));
    ASSERT_TRUE(engine.ChangeRate(2.0));
    ASSERT_TRUE(engine.NextRateChange(&change));
    EXPECT_EQ(kSecond, change.inputTime);
    EXPECT_EQ(2.0, change.rate);
    ASSERT_TRUE(stream.Push());
    EXPECT_FALSE(engine.NextRateChange(&change));
}

} // namespace
