/*
 * Checks CRateEngine's arithmetic with small times that can be worked out by hand. Tables run each
 * case through both mappings; the single tests use the fixture's default mapping. The Store calls
 * set a value without a transition, while the Change calls make the last input and output stops
 * the new reference points (orig0, trans0), from which later times are counted. Samples in a test
 * share one engine, so their order is part of the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <vfwmsgs.h>

#include "engine/RateEngineFixture.h"

using Microsoft::WRL::ComPtr;

namespace {

// A stream of samples at one setting, and the times each must leave with.
struct RetimeCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    VARIANT_BOOL enable;
    double rate;
    std::vector<Times> in;
    // Needs an entry for each one in `in`, as the test indexes both lists together.
    std::vector<Times> out;
};

using RetimeTable = MappingTable<RetimeCase>;

// The settings are stored, not changed, so the reference points stay 0 and each time is simply
// divided by the rate, apart from rounding and closed gaps.
TEST_P(RetimeTable, MapsEverySample) {
    const RetimeCase& c = TestCase();
    engine.StoreEnable(c.enable);
    engine.StoreRate(c.rate);
    for (size_t i = 0; i < c.in.size(); ++i) {
        EXPECT_EQ(Retime(c.in[i].start, c.in[i].stop), c.out[i]) << "sample " << i;
    }
}

constexpr VARIANT_BOOL On = VARIANT_TRUE;
constexpr VARIANT_BOOL Off = VARIANT_FALSE;

// Gaps are closed at rates of 1 and above: at 2.0 the input 500 maps to 250, but the start is
// pulled back to the previous stop, 200, and the sample ends at 450. At 0.5 the input 500 stays at
// 1000 although the previous stop is 200. Disabled means rate 1.0, whatever rate is stored. A
// sample that would end up empty gets one unit: 1 / 3 rounds to 0, so the stop becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Engine, RetimeTable,
    ::testing::Combine(
        ::testing::ValuesIn(kMappings),
        ::testing::Values(
            RetimeCase{"Rate2", On, 2.0, {{0, 400}, {400, 800}}, {{0, 200}, {200, 400}}},
            RetimeCase{"RateHalf", On, 0.5, {{0, 400}}, {{0, 800}}},
            RetimeCase{"Rate3Rounds", On, 3.0, {{0, 333}}, {{0, 111}}},
            RetimeCase{"EmptyGetsOneUnit", On, 3.0, {{0, 1}}, {{0, 1}}},
            RetimeCase{"DisabledClosesHoles",
                       Off,
                       2.0,
                       {{0, 400}, {500, 900}, {900, 900}},
                       {{0, 400}, {400, 900}, {900, 901}}},
            RetimeCase{"GapClosedAtRate2", On, 2.0, {{0, 400}, {500, 900}}, {{0, 200}, {200, 450}}},
            RetimeCase{
                "GapKeptBelowRate1", On, 0.5, {{0, 100}, {500, 900}}, {{0, 200}, {1000, 1800}}},
            RetimeCase{"FirstSampleKeepsItsStart", On, 2.0, {{1000, 1400}}, {{500, 700}}},
            // Negative times before any rate change: the rate formula, rounded by adding a half and
            // cutting toward zero, so -200 becomes -199.
            RetimeCase{"NegativeBeforeAnyChange", On, 2.0, {{-400, 0}}, {{-199, 0}}},
            // The "no stop" marker survives at and below rate 1.0.
            RetimeCase{"NoStopAtRate1", Off, 1.0, {{0, NoStop}}, {{0, NoStop}}},
            RetimeCase{"NoStopAtRateHalf", On, 0.5, {{0, NoStop}}, {{0, NoStop}}})),
    RetimeTable::Name);

TEST_F(RateEngineTest, RateChangeContinuesTheOutputTimeLine) {
    EXPECT_EQ(Retime(0, 400), (Times{0, 400}));
    EXPECT_EQ(Retime(400, 800), (Times{400, 800}));
    EXPECT_TRUE(engine.ChangeRate(2.0));
    const CRateEngine::Snapshot state = engine.ReadSnapshot();
    EXPECT_EQ(state.orig0, 800);
    EXPECT_EQ(state.trans0, 800);
    // Counted from the reference points: 800 + (1000 - 800) / 2 = 900.
    EXPECT_EQ(Retime(800, 1000), (Times{800, 900}));
}

TEST_F(RateEngineTest, LateSampleAfterAChangeMapsProportionally) {
    engine.StoreRate(1.6);
    EXPECT_EQ(Retime(0, 800), (Times{0, 500}));
    EXPECT_TRUE(engine.ChangeRate(2.0)); // Orig0 = 800, Trans0 = 500
    // The start lies before Orig0, so it is scaled as 600 * 500 / 800 = 375; the stop lies after
    // it and gives 500 + (900 - 800) / 2 = 550. The start may fall before the previous stop of
    // 500, since overlaps are not moved.
    EXPECT_EQ(Retime(600, 900), (Times{375, 550}));
    EXPECT_EQ(engine.InputToOutputTime(900), 550);
}

TEST_F(RateEngineTest, DisablingAfterAChangeKeepsTheTimeLine) {
    EXPECT_TRUE(engine.ChangeRate(2.0));
    EXPECT_EQ(Retime(0, 400), (Times{0, 200}));
    EXPECT_TRUE(engine.ChangeEnable(VARIANT_FALSE));
    // Disabling is a transition too: from input 400 and output 200 the times run on at rate 1.0,
    // so 800 gives 200 + 400 = 600. Without new reference points the output would jump to 400.
    EXPECT_EQ(Retime(400, 800), (Times{200, 600}));
}

TEST_F(RateEngineTest, UnchangedValuesRunNoTransition) {
    EXPECT_EQ(Retime(0, 400), (Times{0, 400}));
    EXPECT_FALSE(engine.ChangeRate(1.0));
    EXPECT_FALSE(engine.ChangeEnable(VARIANT_TRUE));
    // A transition would have moved this to 400, the last input stop.
    EXPECT_EQ(engine.ReadSnapshot().orig0, 0);
}

TEST_F(RateEngineTest, MissingMediaTimesCountSamplesSinceStreamStart) {
    // A sample without media times gets the counter and the counter plus one.
    Times first = MediaTimesAfterRetime(samples.WithTimes(0, 400));
    EXPECT_EQ(first, (Times{0, 1}));

    // A sample that carries media times keeps them and still advances the counter.
    ComPtr<IMediaSample> carrying = samples.WithTimes(400, 800);
    REFERENCE_TIME mediaStart = 77;
    REFERENCE_TIME mediaStop = 78;
    carrying->SetMediaTime(&mediaStart, &mediaStop);
    EXPECT_EQ(MediaTimesAfterRetime(carrying), (Times{77, 78}));
    carrying.Reset();

    // The second sample kept its own media times but was counted, so this third one gets 2 and not
    // 1.
    EXPECT_EQ(MediaTimesAfterRetime(samples.WithTimes(800, 1200)), (Times{2, 3}));
    engine.ResetStream();
    EXPECT_EQ(MediaTimesAfterRetime(samples.WithTimes(0, 400)), (Times{0, 1}));
}

TEST_F(RateEngineTest, StartOnlySampleLeavesWithBothTimes) {
    engine.StoreRate(2.0);
    ComPtr<IMediaSample> sample = samples.Get();
    REFERENCE_TIME start = 400;
    ASSERT_EQ(sample->SetTime(&start, nullptr), S_OK);
    ASSERT_EQ(engine.Transform(sample.Get()), S_OK);
    Times out{};
    EXPECT_EQ(sample->GetTime(&out.start, &out.stop), S_OK);
    // The start is 400 / 2 = 200; with no stop given, the sample leaves one unit long.
    EXPECT_EQ(out, (Times{200, 201}));
}

TEST_F(RateEngineTest, SampleWithoutTimesPassesUntouchedAndKeepsTheState) {
    EXPECT_EQ(Retime(0, 400), (Times{0, 400}));
    ComPtr<IMediaSample> untimed = samples.Get();
    untimed->SetTime(nullptr, nullptr);
    untimed->SetMediaTime(nullptr, nullptr);
    EXPECT_EQ(engine.Transform(untimed.Get()), S_OK);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(untimed->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(untimed->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
    untimed.Reset();

    // These are the values the first sample left; an untimed sample neither counts nor moves the
    // last stops.
    const CRateEngine::Snapshot state = engine.ReadSnapshot();
    EXPECT_EQ(state.sampleCounter, 1);
    EXPECT_EQ(state.lastInputStop, 400);
    EXPECT_EQ(state.lastOutputStop, 400);
}

TEST_F(RateEngineTest, TransformLeavesDataAndFlagsAlone) {
    ComPtr<IMediaSample> sample = samples.WithTimes(0, 400);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    // The bytes wrap past 255 (37 * 7 = 259 is stored as 3), which the same cast in the check
    // below repeats. All 64 bytes are compared, including those beyond the actual length of 33.
    for (int i = 0; i < 64; ++i) {
        data[i] = static_cast<BYTE>(i * 7);
    }
    sample->SetActualDataLength(33);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    // Unlike the other two flags this one is off, so a Transform that set all flags would be
    // noticed too.
    sample->SetPreroll(FALSE);
    engine.StoreRate(2.0);
    ASSERT_EQ(engine.Transform(sample.Get()), S_OK);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(data[i], static_cast<BYTE>(i * 7));
    }
    EXPECT_EQ(sample->GetActualDataLength(), 33);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
}

TEST_F(RateEngineTest, FirstSampleAfterStreamResetKeepsItsStart) {
    engine.StoreRate(2.0);
    EXPECT_EQ(Retime(0, 400), (Times{0, 200}));
    engine.ResetStream();
    // At rate 2.0 a gap is normally closed, which would put the start at 200. The reset forgets
    // the previous stop, so 1000 / 2 = 500 stands.
    EXPECT_EQ(Retime(1000, 1400), (Times{500, 700}));
    const CRateEngine::Snapshot state = engine.ReadSnapshot();
    EXPECT_EQ(state.sampleCounter, 1);
}

TEST_F(RateEngineTest, NewSegmentScalesAndResetsReferencePoints) {
    EXPECT_EQ(Retime(0, 400), (Times{0, 400}));
    EXPECT_TRUE(engine.ChangeRate(2.0));
    // Starting from -1 shows that the engine really writes the 0 expected for the start.
    REFERENCE_TIME start = -1;
    REFERENCE_TIME stop = -1;
    engine.ResetSegment(0, 800, &start, &stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 400);
    const CRateEngine::Snapshot state = engine.ReadSnapshot();
    // The change above had put the reference points at the last sample's stops; the new segment
    // discards that and starts again from 0.
    EXPECT_EQ(state.orig0, 0);
    EXPECT_EQ(state.trans0, 0);
    EXPECT_EQ(state.lastOutputStop, 0);
    EXPECT_EQ(state.sampleCounter, 1); // a segment does not reset the counter
}

TEST_F(RateEngineTest, NewSegmentTruncatesAndKeepsTheNoStopMarker) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    engine.StoreRate(3.0);
    // Segment times are cut, not rounded like sample times: 2000 / 3 is 666.67 and gives 666.
    engine.ResetSegment(1000, 2000, &start, &stop);
    EXPECT_EQ(start, 333);
    EXPECT_EQ(stop, 666);
    engine.StoreRate(0.5);
    // Dividing the marker by 0.5 would exceed 64 bits, so it has to stay as it is.
    engine.ResetSegment(0, NoStop, &start, &stop);
    EXPECT_EQ(stop, NoStop);
}

TEST_F(RateEngineTest, PositionConversionsUseTheSegmentStarts) {
    engine.StoreRate(2.0);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    engine.ResetSegment(1000, 5000, &start, &stop);
    // Positions are absolute: the segment starts at input 1000 and output 1000 / 2 = 500, so 1800
    // gives 500 + 800 / 2 = 900.
    EXPECT_EQ(engine.InputToOutputTime(1800), 900);
    EXPECT_EQ(engine.OutputToInputTime(900), 1800);

    // Below the reference point after a change: proportional on absolute times.
    EXPECT_EQ(Retime(0, 400), (Times{0, 200}));
    EXPECT_TRUE(engine.ChangeRate(1.0));           // Orig0 400, Trans0 200
    EXPECT_EQ(engine.OutputToInputTime(350), 700); // round(1400 * 350 / 700)
    // With the segment starts added, the reference points are input 1400 and output 700. From
    // there rate 1.0 applies: 1400 + (800 - 700) = 1500, and the next line goes the same way back.
    EXPECT_EQ(engine.OutputToInputTime(800), 1500);
    EXPECT_EQ(engine.InputToOutputTime(1500), 800);
}

TEST_F(RateEngineTest, ZeroReferenceFallsBackToTheRateFormula) {
    engine.StoreRate(2.0);
    // Scaling in proportion would divide by a reference point of 0. The rate formula gives -200,
    // and adding a half before cutting toward zero makes it -199.
    EXPECT_EQ(engine.InputToOutputTime(-400), -199);
    EXPECT_EQ(engine.OutputToInputTime(-100), -199);
}

// Offsets added after a saturated quotient (reference points, segment starts)
// saturate too: times at the limits keep their sign.
struct LimitCase {
    const char* name;
    double rate;
    // A sample at 1.0 and then a change to `rate`, so the reference points are not 0.
    bool changeAfterASample;
    // 0 means that no segment is started.
    REFERENCE_TIME segmentStart;
    enum { Retime, ToOutput, ToInput, AdjustedDuration } operation;
    REFERENCE_TIME time;
    REFERENCE_TIME expected;
};

using LimitTable = MappingTable<LimitCase>;

// Prepares the engine with either reference points or a segment start that is not 0, then runs one
// operation at the limit. No case asks for both, as starting a segment would set the reference
// points back to 0.
TEST_P(LimitTable, StaysAtTheLimit) {
    const LimitCase& c = TestCase();
    if (c.changeAfterASample) {
        EXPECT_EQ(Retime(0, 400), (Times{0, 400}));
        EXPECT_TRUE(engine.ChangeRate(c.rate));
    } else {
        engine.StoreRate(c.rate);
    }
    if (c.segmentStart != 0) {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        engine.ResetSegment(c.segmentStart, NoStop, &start, &stop);
    }
    switch (c.operation) {
    case LimitCase::Retime:
        // The start sits right at the reference point; the stop is the time under test.
        EXPECT_EQ(Retime(400, c.time).stop, c.expected);
        break;
    case LimitCase::ToOutput:
        EXPECT_EQ(engine.InputToOutputTime(c.time), c.expected);
        break;
    case LimitCase::ToInput:
        EXPECT_EQ(engine.OutputToInputTime(c.time), c.expected);
        break;
    case LimitCase::AdjustedDuration:
        EXPECT_EQ(engine.GetAdjustedDuration(c.time), c.expected);
        break;
    }
}

constexpr REFERENCE_TIME Lowest = INT64_MIN;

// Each case first overflows in the scaling and then adds an offset. For the first one, (NoStop -
// 400) / 0.5 is held at the maximum, and adding the 400 of the reference point would wrap to a
// negative time if the sum were not held as well. The case with a negative segment does the same
// at the lower end. ToInput uses rate 2.0 because the way back multiplies by the rate.
INSTANTIATE_TEST_SUITE_P(
    Engine, LimitTable,
    ::testing::Combine(::testing::ValuesIn(kMappings),
                       ::testing::Values(LimitCase{"NoStopAfterAChangeToHalf", 0.5, true, 0,
                                                   LimitCase::Retime, NoStop, NoStop},
                                         LimitCase{"ToOutputNoStopWithSegment", 0.5, false, 1000,
                                                   LimitCase::ToOutput, NoStop, NoStop},
                                         LimitCase{"ToOutputNoStopAfterAChange", 0.5, true, 0,
                                                   LimitCase::ToOutput, NoStop, NoStop},
                                         LimitCase{"ToInputNoStopWithSegment", 2.0, false, 1000,
                                                   LimitCase::ToInput, NoStop, NoStop},
                                         LimitCase{"ToInputNoStopAfterAChange", 2.0, true, 0,
                                                   LimitCase::ToInput, NoStop, NoStop},
                                         LimitCase{"ToOutputLowestWithNegativeSegment", 0.5, false,
                                                   -1000, LimitCase::ToOutput, Lowest, Lowest},
                                         LimitCase{"AdjustedDurationOfNoStopAtHalf", 0.5, true, 0,
                                                   LimitCase::AdjustedDuration, NoStop, NoStop})),
    LimitTable::Name);

// The engine is the one place a rate is made playable: whatever way it is stored, the
// getter, the arithmetic and the quality thread see the same rate within the range.
TEST_F(RateEngineTest, StoredRatesAreMadePlayable) {
    // Rates are held between 0.01 and 10.0. NaN compares false with both bounds, so it needs an
    // answer of its own, 1.0.
    struct {
        double stored;
        double playable;
    } cases[] = {{0.0, 0.01},
                 {-3.0, 0.01},
                 {25.0, 10.0},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0},
                 {2.5, 2.5}};
    for (const auto& c : cases) {
        engine.StoreRate(c.stored);
        EXPECT_EQ(engine.EffectiveRate(), c.playable) << c.stored;
        EXPECT_EQ(engine.GetRate(), c.playable) << c.stored;
        engine.StoreSettings(CRateEngine::Enabled, c.stored);
        EXPECT_EQ(engine.GetRate(), c.playable) << c.stored;
        // Moves the rate away from the value just stored; otherwise ChangeRate would see no change
        // and the check would prove nothing.
        engine.StoreRate(4.0);
        engine.ChangeRate(c.stored);
        EXPECT_EQ(engine.GetRate(), c.playable) << c.stored;
    }
    engine.StoreRate(4.0);
    engine.StoreEnable(1); // only -1 counts as enabled
    EXPECT_EQ(engine.EffectiveRate(), 1.0);
    // The getter returns the value as stored, even though the engine treats it as disabled.
    EXPECT_EQ(engine.GetEnable(), 1);
}

TEST_F(RateEngineTest, AdjustedDurationIsCachedPerRate) {
    engine.StoreRate(2.0);
    EXPECT_EQ(Retime(0, 400), (Times{0, 200}));
    EXPECT_EQ(engine.GetAdjustedDuration(800), 400);
    // Calculated afresh this would be 200 + (1600 - 400) / 2 = 800. The answer for 800 comes back
    // because, once calculated, it is kept until the rate changes, whatever duration is passed.
    EXPECT_EQ(engine.GetAdjustedDuration(1600), 400);
    EXPECT_TRUE(engine.ChangeRate(4.0));
    EXPECT_EQ(engine.GetAdjustedDuration(1600), 500); // 200 + (1600 - 400) / 4
}

TEST_F(RateEngineTest, AdjustedDurationOfNothingDoesNotDivideByZero) {
    engine.StoreRate(2.0);
    EXPECT_EQ(Retime(0, 400), (Times{0, 200}));
    // With no duration to scale, the answer is the output stop reached so far, 200.
    EXPECT_EQ(engine.GetAdjustedDuration(0), 200);
    EXPECT_EQ(engine.GetAdjustedDuration(-5), 200);
    EXPECT_EQ(engine.GetAdjustedDuration(800), 400); // not stuck on the empty answer
}

TEST_F(RateEngineTest, TransitionAndResetsClearDownstreamLateness) {
    engine.SetDownstreamLateness(-50);
    EXPECT_EQ(engine.ReadQualityInputs().lastDownstreamLateness, -50);
    EXPECT_TRUE(engine.ChangeRate(4.0));
    EXPECT_EQ(engine.ReadQualityInputs().lastDownstreamLateness, 0);
    // Set again because the rate change has just cleared it; otherwise the check after ResetStream
    // would pass without the reset doing anything.
    engine.SetDownstreamLateness(-50);
    engine.ResetStream();
    EXPECT_EQ(engine.ReadQualityInputs().lastDownstreamLateness, 0);
}

} // namespace
