#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/RateEngineFixture.h"

using Microsoft::WRL::ComPtr;

namespace {

// The mapping in its plainest form, for times far from the 64-bit limits: the
// engine must leave every sample with these times whatever shortcuts it takes.
class ReferenceMapping {
public:
    void ChangeRate(double rate) {
        m_rate = rate;
        m_pending = true;
    }

    // A settings load: the new rate from the same reference points.
    void StoreRate(double rate) { m_rate = rate; }

    void Reset() {
        m_orig0 = m_trans0 = m_lastInput = m_lastOutput = 0;
        m_pending = false;
    }

    Times Retime(const Times& in) {
        if (m_pending) {
            m_orig0 = m_lastInput;
            m_trans0 = m_lastOutput;
            m_pending = false;
        }
        Times out{Map(in.start), Map(in.stop)};
        if (out.stop == out.start) {
            out.stop = out.start + 1;
        }
        if (m_lastOutput > 0 && m_lastOutput < out.start && m_rate >= 1.0) {
            out.start = m_lastOutput;
        }
        m_lastInput = in.stop;
        m_lastOutput = out.stop;
        return out;
    }

private:
    static REFERENCE_TIME Round(double value) { return static_cast<REFERENCE_TIME>(value + 0.5); }

    REFERENCE_TIME Map(REFERENCE_TIME time) const {
        if (time >= m_orig0 || m_orig0 == 0) {
            return Round(static_cast<double>(time - m_orig0) / m_rate) + m_trans0;
        }
        return Round(static_cast<double>(time) * static_cast<double>(m_trans0) /
                     static_cast<double>(m_orig0));
    }

    double m_rate = 1.0;
    bool m_pending = false;
    REFERENCE_TIME m_orig0 = 0;
    REFERENCE_TIME m_trans0 = 0;
    REFERENCE_TIME m_lastInput = 0;
    REFERENCE_TIME m_lastOutput = 0;
};

// The streaming tests, run through both mappings.
class MappingTest : public RateEngineTest, public ::testing::WithParamInterface<RateMapping> {
protected:
    MappingTest() : RateEngineTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Engine, MappingTest, ::testing::ValuesIn(kMappings),
                         [](const ::testing::TestParamInfo<RateMapping>& mapping) {
                             return std::string(MappingName(mapping.param));
                         });

// Streams in runs of one shape each (steady, frame times alternating by one unit,
// random lengths, gaps, overlaps, repeated and empty samples), with rate changes
// and settings loads (a new rate without a transition) and segment resets between
// samples: every sample leaves with the reference's times.
TEST_P(MappingTest, EveryStreamShapeGivesTheReferenceTimes) {
    const double rates[] = {1.0, 2.0, 0.5, 3.0, 1.5, 10.0, 0.25, 0.01, 1.0 / 3.0, 7.77};
    std::mt19937 random(41);
    ReferenceMapping reference;
    REFERENCE_TIME clock = 0;
    Times previous{0, 0};
    int shape = 0;
    for (int i = 0; i < 30000; ++i) {
        if (i % 100 == 0) {
            shape = static_cast<int>(random() % 7);
        }
        if (random() % 40 == 0) {
            const double rate = rates[random() % 10];
            if (engine.ChangeRate(rate)) {
                reference.ChangeRate(rate);
            }
        } else if (random() % 300 == 0) {
            const double rate = rates[random() % 10];
            engine.StoreRate(rate);
            reference.StoreRate(rate);
        }
        if (random() % 900 == 0) {
            REFERENCE_TIME scaledStart = 0;
            REFERENCE_TIME scaledStop = 0;
            engine.ResetSegment(0, NoStop, &scaledStart, &scaledStop);
            reference.Reset();
        }
        Times in{clock, clock + 400};
        switch (shape) {
        case 1:
            in.stop = clock + 400 + (i & 1);
            break;
        case 2:
            in.stop = clock + 1 + static_cast<REFERENCE_TIME>(random() % 2000);
            break;
        case 3:
            in = {clock + 50, clock + 450};
            break;
        case 4:
            in = {clock - 120, clock + 280};
            break;
        case 5:
            in = i % 3 == 0 ? previous : in;
            break;
        case 6:
            in.stop = i % 4 == 0 ? clock : in.stop;
            break;
        default:
            break;
        }
        previous = in;
        clock = std::max(clock, in.stop);
        ASSERT_EQ(Retime(in.start, in.stop), reference.Retime(in)) << "sample " << i << " " << in;
    }
}

// Rate changes from another thread never open a gap or a jump in the output of
// a contiguous input stream at rates of 1 and above.
TEST_P(MappingTest, ConcurrentRateChangesKeepTheTimeLineContinuous) {
    std::atomic<bool> done{false};
    std::thread changer([&] {
        const double rates[] = {1.0, 2.0, 4.0, 1.5, 10.0};
        for (unsigned i = 0; !done.load(); ++i) {
            engine.ChangeRate(rates[i % 5]);
            if (i % 7 == 0) {
                engine.ChangeEnable(i % 2 ? VARIANT_TRUE : VARIANT_FALSE);
            }
        }
    });
    Times previous = Retime(0, 400);
    for (REFERENCE_TIME t = 400; t < 400 * 20000; t += 400) {
        const Times out = Retime(t, t + 400);
        ASSERT_EQ(out.start, previous.stop) << "at input " << t;
        ASSERT_GT(out.stop, out.start);
        previous = out;
    }
    done = true;
    changer.join();
}

// Rate changes from another thread while samples flow: every output time equals the
// single-threaded result for the change points the streaming side actually applied
// (read back after each sample), and the reference points match too. The stream has
// gaps and late samples, and rates on both sides of 1.
TEST_P(MappingTest, ConcurrentChangesGiveTheSingleThreadedTimes) {
    constexpr int kSamples = 20000;
    std::atomic<bool> done{false};
    std::thread changer([&] {
        const double rates[] = {1.0, 2.0, 0.5, 4.0, 1.5, 10.0, 0.25};
        for (unsigned i = 0; !done.load(); ++i) {
            engine.ChangeRate(rates[i % 7]);
            if (i % 5 == 0) {
                engine.ChangeEnable(i % 2 ? VARIANT_TRUE : VARIANT_FALSE);
            }
        }
    });
    struct Step {
        Times in;
        Times out;
        CRateEngine::StreamingState applied;
    };
    std::vector<Step> steps;
    REFERENCE_TIME t = 0;
    for (int i = 0; i < kSamples; ++i) {
        const REFERENCE_TIME start = i % 29 == 0 ? t - 300 : i % 13 == 0 ? t + 100 : t;
        const Times in{start, start + 400};
        t = in.stop;
        const Times out = Retime(in.start, in.stop);
        steps.push_back({in, out, engine.LastStreamingState()});
    }
    done = true;
    changer.join();

    CRateEngine replay;
    size_t transitions = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const CRateEngine::StreamingState& applied = steps[i].applied;
        const CRateEngine::StreamingState current = replay.LastStreamingState();
        if (i > 0 && (applied.orig0 != current.orig0 || applied.trans0 != current.trans0 ||
                      applied.rate != current.rate)) {
            // A transition at the same point; an unchanged rate still moves the points.
            if (applied.rate == replay.GetRate()) {
                replay.ChangeRate(applied.rate == 1.0 ? 2.0 : 1.0);
            }
            replay.ChangeRate(applied.rate);
            ++transitions;
        } else if (i == 0) {
            replay.StoreRate(applied.rate);
        }
        ComPtr<IMediaSample> sample = samples.WithTimes(steps[i].in.start, steps[i].in.stop);
        ASSERT_EQ(Transform(replay, sample.Get()), S_OK);
        Times out{};
        ASSERT_EQ(sample->GetTime(&out.start, &out.stop), S_OK);
        ASSERT_EQ(out, steps[i].out) << "sample " << i;
        const CRateEngine::StreamingState replayed = replay.LastStreamingState();
        ASSERT_EQ(replayed.orig0, applied.orig0) << "sample " << i;
        ASSERT_EQ(replayed.trans0, applied.trans0) << "sample " << i;
    }
    EXPECT_GT(transitions, 0u);
}

} // namespace
