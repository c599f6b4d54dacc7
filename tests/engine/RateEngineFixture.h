#pragma once
// The engine tests' fixture: one engine, real samples from the platform's
// allocator, and the mapping (portable or SSE2) its samples go through.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "retiming/RateEngine.h"
#include "support/PlatformSamples.h"

constexpr REFERENCE_TIME NoStop = INT64_MAX;

struct Times {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
};

inline bool operator==(const Times& a, const Times& b) {
    return a.start == b.start && a.stop == b.stop;
}

inline std::ostream& operator<<(std::ostream& out, const Times& t) {
    return out << "[" << t.start << ", " << t.stop << ")";
}

class RateEngineTest : public ::testing::Test {
protected:
    explicit RateEngineTest(RateMapping mapping = kFastRateMapping) : mappingUnderTest(mapping) {}

    // `target`'s Transform by the mapping under test.
    HRESULT Transform(CRateEngine& target, IMediaSample* sample) const {
        return mappingUnderTest == RateMapping::Sse2
                   ? target.TransformBy<RateMapping::Sse2>(sample)
                   : target.TransformBy<RateMapping::Portable>(sample);
    }

    void SetUp() override { ASSERT_TRUE(samples.Ok()); }

    // Runs one sample with the given times (no media times) through the engine.
    Times Retime(REFERENCE_TIME start, REFERENCE_TIME stop) {
        Microsoft::WRL::ComPtr<IMediaSample> sample = samples.WithTimes(start, stop);
        EXPECT_TRUE(sample);
        EXPECT_EQ(Transform(engine, sample.Get()), S_OK);
        Times out{};
        EXPECT_EQ(sample->GetTime(&out.start, &out.stop), S_OK);
        return out;
    }

    Times MediaTimesAfterRetime(Microsoft::WRL::ComPtr<IMediaSample> sample) {
        EXPECT_EQ(Transform(engine, sample.Get()), S_OK);
        Times media{};
        EXPECT_EQ(sample->GetMediaTime(&media.start, &media.stop), S_OK);
        return media;
    }

    const RateMapping mappingUnderTest;
    PlatformSamples samples;
    CRateEngine engine;
};

// Both mappings the streaming path can use; each must give the same times.
constexpr RateMapping kMappings[] = {RateMapping::Portable, RateMapping::Sse2};

inline const char* MappingName(RateMapping mapping) {
    return mapping == RateMapping::Sse2 ? "Sse2" : "Portable";
}

// A table of cases, each run through both mappings.
template <class Case>
class MappingTable : public RateEngineTest,
                     public ::testing::WithParamInterface<std::tuple<RateMapping, Case>> {
protected:
    MappingTable() : RateEngineTest(std::get<0>(this->GetParam())) {}

    const Case& TestCase() const { return std::get<1>(this->GetParam()); }

public:
    static std::string Name(const ::testing::TestParamInfo<std::tuple<RateMapping, Case>>& info) {
        return std::string(MappingName(std::get<0>(info.param))) + "_" +
               std::get<1>(info.param).name;
    }
};
