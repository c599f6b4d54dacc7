#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "retiming/RateMap.h"

namespace {

struct Change {
    REFERENCE_TIME at;
    double rate;
};

struct MapCase {
    const char* name;
    double startRate;
    std::vector<Change> changes;
    // Input time and the output time it must map to.
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> expected;
};

class RateMapTable : public ::testing::TestWithParam<MapCase> {};

// Each segment starts where the one before it stands, and maps by its own rate.
TEST_P(RateMapTable, MapsEachTimeByItsSegment) {
    const MapCase& c = GetParam();
    CRateMap map(c.startRate);
    for (const Change& change : c.changes) {
        map.ChangeAt(change.at, change.rate);
    }
    for (const auto& [input, output] : c.expected) {
        EXPECT_EQ(output, map.Map(input)) << "input " << input;
        EXPECT_EQ(input, map.Unmap(output)) << "output " << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RateMap, RateMapTable,
    ::testing::Values(
        MapCase{"OneSegment", 2.0, {}, {{0, 0}, {400, 200}, {1000000, 500000}}},
        MapCase{"Steps",
                1.0,
                {{1000, 2.0}, {2000, 0.5}, {3000, 3.0}, {6000, 1.0}},
                {{500, 500},
                 {1000, 1000},
                 {1500, 1250},
                 {2000, 1500},
                 {2500, 2500},
                 {3000, 3500},
                 {6000, 4500},
                 {7000, 5500}}},
        // A change at the last point replaces that point's rate.
        MapCase{"SamePointTwice", 1.0, {{1000, 2.0}, {1000, 4.0}}, {{1000, 1000}, {2000, 1250}}},
        // An earlier time than the last point changes the last segment's rate from its start.
        MapCase{
            "BehindTheLastPoint", 1.0, {{1000, 2.0}, {500, 0.5}}, {{1000, 1000}, {1500, 2000}}}),
    [](const ::testing::TestParamInfo<MapCase>& param) { return std::string(param.param.name); });

// Past its capacity the map drops its oldest points and keeps mapping the newest exactly.
TEST(RateMap, KeepsTheNewestPointsPastItsCapacity) {
    CRateMap map(1.0);
    REFERENCE_TIME at = 0;
    for (size_t i = 0; i < CRateMap::kCapacity + 10; ++i) {
        at += 1000;
        const double rate = i % 2 == 0 ? 2.0 : 0.5;
        map.ChangeAt(at, rate);
    }
    EXPECT_EQ(CRateMap::kCapacity, map.Count());
    EXPECT_EQ(at, map.Last().input);
    // Every kept point stands where the segment before it ends.
    for (size_t i = 1; i < map.Count(); ++i) {
        const QMRateMapPoint& before = map.Point(i - 1);
        EXPECT_EQ(map.Point(i).output, MapInputByReference(map.Point(i).input, before.rate,
                                                           before.input, before.output));
    }
    // Before the first kept point, times map proportionally onto 0..its output.
    const QMRateMapPoint& first = map.Point(0);
    EXPECT_NEAR(static_cast<double>(first.output) / 2.0,
                static_cast<double>(map.Map(first.input / 2)), 1.0);
}

} // namespace
