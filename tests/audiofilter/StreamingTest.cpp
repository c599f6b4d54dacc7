#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "AudioTempoGraph.h"

namespace {

constexpr int kBlocks = 48;
constexpr DWORD kEndOfStreamWaitMs = 10000;

class AudioStreamingTest : public AudioTempoGraph {
protected:
    void RunStream(double rate, int blocks, REFERENCE_TIME origin = 0) {
        ASSERT_NO_FATAL_FAILURE(AddAndConnect());
        ASSERT_NO_FATAL_FAILURE(SetRate(rate));
        ASSERT_NO_FATAL_FAILURE(RunWithoutClock());
        ASSERT_NO_FATAL_FAILURE(DeliverBlocks(0, blocks, origin));
        ASSERT_EQ(S_OK, m_source->DeliverEndOfStream());
        ASSERT_TRUE(m_sink->WaitForEndOfStream(kEndOfStreamWaitMs));
    }
};

int64_t RoundedFrames(double frames) {
    return static_cast<int64_t>(std::llround(frames));
}

// After the end of stream the output holds round(N / rate) frames, stamped contiguously from
// the first sample's mapped start; outside the pitch range too, where it is silence.
TEST_F(AudioStreamingTest, LengthAndContiguousTimesAtEachRate) {
    const double rates[] = {0.5, 0.75, 1.5, 2.0, 3.0, 0.1, 6.0};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(RunStream(rate, kBlocks));
        const int64_t input = int64_t{kBlocks} * kBlockFrames;
        EXPECT_NEAR(static_cast<double>(RoundedFrames(static_cast<double>(input) / rate)),
                    static_cast<double>(ReceivedFrames()), 1.0);
        ASSERT_NO_FATAL_FAILURE(ExpectContiguous(0));
        EXPECT_EQ(1, m_sink->EndOfStreamCount());
        EXPECT_TRUE(m_sink->Samples().front().discontinuity);
    }
}

// The stretcher's latency does not shift the time line: the first output sample starts at
// the mapped start of the first input sample.
TEST_F(AudioStreamingTest, FirstOutputStartsAtTheMappedStart) {
    const REFERENCE_TIME origin = 5000000;
    const double rates[] = {1.0, 2.0, 0.5, 0.2};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(RunStream(rate, 8, origin));
        const REFERENCE_TIME mapped = static_cast<REFERENCE_TIME>(std::llround(origin / rate));
        ASSERT_NO_FATAL_FAILURE(ExpectContiguous(mapped));
    }
}

// At exactly 1x every input sample comes out as it went in, data and times.
TEST_F(AudioStreamingTest, IdentityAtOneBitForBit) {
    ASSERT_NO_FATAL_FAILURE(RunStream(1.0, kBlocks));
    const std::vector<SampleRecord> samples = m_sink->Samples();
    ASSERT_EQ(static_cast<size_t>(kBlocks), samples.size());
    std::vector<BYTE> block(kBlockFrames * kFrameBytes);
    for (int i = 0; i < kBlocks; ++i) {
        SCOPED_TRACE(i);
        for (size_t b = 0; b < block.size(); ++b) {
            block[b] = TestPatternByte(static_cast<BYTE>(i * 7), static_cast<long>(b));
        }
        const SampleRecord& sample = samples[static_cast<size_t>(i)];
        EXPECT_EQ(HashBytes(block.data(), static_cast<long>(block.size())), sample.hash);
        EXPECT_EQ(TimeOfFrame(int64_t{i} * kBlockFrames), sample.start);
        EXPECT_EQ(TimeOfFrame(int64_t{i + 1} * kBlockFrames), sample.stop);
    }
}

// Rate changes while the stream runs, one of them from another thread: the times stay
// contiguous, each stretch has its own length, and the output ends where the re-timing
// engine maps the last input stop.
TEST_F(AudioStreamingTest, LiveRateChangesKeepTheTimeLine) {
    ASSERT_NO_FATAL_FAILURE(AddAndConnect());
    ASSERT_NO_FATAL_FAILURE(RunWithoutClock());
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(0, 16));
    ASSERT_NO_FATAL_FAILURE(SetRate(2.0));
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(16, 16));
    HRESULT changed = E_FAIL;
    std::thread changer([&] { changed = m_control->put_Rate(0.5); });
    changer.join();
    ASSERT_EQ(S_OK, changed);
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(32, 16));
    ASSERT_EQ(S_OK, m_source->DeliverEndOfStream());
    ASSERT_TRUE(m_sink->WaitForEndOfStream(kEndOfStreamWaitMs));

    ASSERT_NO_FATAL_FAILURE(ExpectContiguous(0));
    const int64_t stretch = int64_t{16} * kBlockFrames;
    const double ideal = static_cast<double>(stretch) * (1.0 + 0.5 + 2.0);
    EXPECT_NEAR(ideal, static_cast<double>(ReceivedFrames()), 1.0);
    const REFERENCE_TIME lastInputStop = TimeOfFrame(3 * stretch);
    const REFERENCE_TIME mapped = m_tempo->Engine().InputToOutputTime(lastInputStop);
    const REFERENCE_TIME frameTime = 10000000 / kTestRate + 1;
    EXPECT_NEAR(static_cast<double>(mapped), static_cast<double>(m_sink->Samples().back().stop),
                static_cast<double>(frameTime));
}

// A new segment is passed on scaled by the rate and starts the stretcher afresh.
TEST_F(AudioStreamingTest, NewSegmentIsScaledAndRestartsTheOutput) {
    ASSERT_NO_FATAL_FAILURE(AddAndConnect());
    ASSERT_NO_FATAL_FAILURE(SetRate(2.0));
    ASSERT_NO_FATAL_FAILURE(RunWithoutClock());
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(0, 8));
    ASSERT_EQ(S_OK, m_source->DeliverNewSegment(10000000, 50000000, 1.0));
    const std::vector<SegmentRecord> segments = m_sink->Segments();
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(5000000, segments.back().start);
    EXPECT_EQ(25000000, segments.back().stop);
    EXPECT_EQ(1.0, segments.back().rate);
    m_sink->ClearRecords();
    ASSERT_NO_FATAL_FAILURE(DeliverBlocks(0, 8));
    ASSERT_EQ(S_OK, m_source->DeliverEndOfStream());
    ASSERT_TRUE(m_sink->WaitForEndOfStream(kEndOfStreamWaitMs));
    // Only the new segment's input, from its own start.
    EXPECT_NEAR(8.0 * kBlockFrames / 2.0, static_cast<double>(ReceivedFrames()), 1.0);
    ASSERT_NO_FATAL_FAILURE(ExpectContiguous(0));
    EXPECT_TRUE(m_sink->Samples().front().discontinuity);
}

// A flush and a discontinuity each drop what the stretcher held: the output afterwards is
// the new input's alone, stamped from the mapped start of its first sample.
TEST_F(AudioStreamingTest, FlushAndDiscontinuityResetTheStretcher) {
    const bool flushes[] = {true, false};
    for (bool flush : flushes) {
        SCOPED_TRACE(flush ? "flush" : "discontinuity");
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(AddAndConnect());
        ASSERT_NO_FATAL_FAILURE(SetRate(2.0));
        ASSERT_NO_FATAL_FAILURE(RunWithoutClock());
        ASSERT_NO_FATAL_FAILURE(DeliverBlocks(0, 8));
        if (flush) {
            ASSERT_EQ(S_OK, m_source->DeliverBeginFlush());
            ASSERT_EQ(S_OK, m_source->DeliverEndFlush());
        }
        m_sink->ClearRecords();
        for (int block = 8; block < 16; ++block) {
            TestSampleSetup setup;
            setup.start = TimeOfFrame(int64_t{block} * kBlockFrames);
            setup.stop = TimeOfFrame(int64_t{block + 1} * kBlockFrames);
            setup.length = kBlockFrames * kFrameBytes;
            setup.discontinuity = !flush && block == 8;
            ASSERT_EQ(S_OK, m_source->Deliver(setup));
        }
        ASSERT_EQ(S_OK, m_source->DeliverEndOfStream());
        ASSERT_TRUE(m_sink->WaitForEndOfStream(kEndOfStreamWaitMs));
        EXPECT_NEAR(8.0 * kBlockFrames / 2.0, static_cast<double>(ReceivedFrames()), 1.0);
        const REFERENCE_TIME mapped =
            m_tempo->Engine().InputToOutputTime(TimeOfFrame(int64_t{8} * kBlockFrames));
        ASSERT_NO_FATAL_FAILURE(ExpectContiguous(mapped));
        EXPECT_TRUE(m_sink->Samples().front().discontinuity);
    }
}

} // namespace
