/*
 * Checks the conversions between raw sample bytes and floats in three ways. Chosen floats are
 * converted to integers and compared with literal results, integer patterns go to float and back
 * and must match byte for byte, and samples built by the shared Encode helper must decode to the
 * values they were made from. The first check reads the bytes with its own integer reader, so it
 * does not depend on SamplesToFloat.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TempoTestSignals.h"
#include "tempo/SampleConversion.h"

namespace {

struct ToIntegerCase {
    TempoSampleType type;
    float value;
    int64_t expected;
};

std::ostream& operator<<(std::ostream& out, const ToIntegerCase& c) {
    return out << SampleTypeName(c.type) << " " << c.value;
}

// Assembles the sample from little-endian bytes, with the vector's length giving its width.
// Unsigned8 is returned as stored, so its middle is 128 and not 0.
int64_t ReadInteger(TempoSampleType type, const std::vector<unsigned char>& bytes) {
    uint64_t raw = 0;
    for (size_t b = 0; b < bytes.size(); ++b) {
        raw |= static_cast<uint64_t>(bytes[b]) << (8 * b);
    }
    if (type == TempoSampleType::Unsigned8) {
        return static_cast<int64_t>(raw);
    }
    // Moves the sample's sign bit up to bit 63, so that the signed shift back down copies it into
    // the upper bits. For three bytes the shift is 40, and FF FF FF reads as -1 instead of
    // 16777215.
    const auto unused = static_cast<unsigned>(64 - 8 * bytes.size());
    return static_cast<int64_t>(raw << unused) >> unused;
}

class SampleConversionTest : public ::testing::TestWithParam<ToIntegerCase> {};

// Back to integers: rounding to nearest and clipping to the type's range.
TEST_P(SampleConversionTest, FloatToIntegerRoundsAndClips) {
    const ToIntegerCase& c = GetParam();
    std::vector<unsigned char> bytes(BytesPerSample(c.type));
    FloatToSamples(c.type, &c.value, bytes.data(), 1);
    EXPECT_EQ(ReadInteger(c.type, bytes), c.expected);
}

// Full scale is a power of two, so 1.0 lands one past the largest integer and must clip: 128 + 128
// = 256 becomes 255. The small fractions test the rounding: 128.3 gives 128, 128.7 gives 129, and
// -0.7 gives -1 where truncation would give 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SampleConversionTest,
    ::testing::Values(ToIntegerCase{TempoSampleType::Unsigned8, 0.0F, 128},
                      ToIntegerCase{TempoSampleType::Unsigned8, 1.0F, 255},
                      ToIntegerCase{TempoSampleType::Unsigned8, -1.0F, 0},
                      ToIntegerCase{TempoSampleType::Unsigned8, -3.0F, 0},
                      ToIntegerCase{TempoSampleType::Unsigned8, 0.3F / 128.0F, 128},
                      ToIntegerCase{TempoSampleType::Unsigned8, 0.7F / 128.0F, 129},
                      ToIntegerCase{TempoSampleType::Signed16, 0.5F, 16384},
                      ToIntegerCase{TempoSampleType::Signed16, 1.5F, 32767},
                      ToIntegerCase{TempoSampleType::Signed16, -1.5F, -32768},
                      ToIntegerCase{TempoSampleType::Signed16, -0.7F / 32768.0F, -1},
                      ToIntegerCase{TempoSampleType::Signed24, 1.0F, 8388607},
                      ToIntegerCase{TempoSampleType::Signed24, -1.0F, -8388608},
                      ToIntegerCase{TempoSampleType::Signed24, -0.25F, -2097152},
                      ToIntegerCase{TempoSampleType::Signed32, 1.0F, 2147483647},
                      ToIntegerCase{TempoSampleType::Signed32, -2.0F, -2147483647 - 1},
                      ToIntegerCase{TempoSampleType::Signed32, 0.5F, 1073741824}));

// Integers of up to 24 bits survive the trip to float and back unchanged.
TEST(SampleConversionRoundTrip, IntegersUpTo24BitsComeBackUnchanged) {
    // Signed32 is left out because a float's 24-bit significand cannot hold every 32-bit integer.
    const TempoSampleType types[] = {TempoSampleType::Unsigned8, TempoSampleType::Signed16,
                                     TempoSampleType::Signed24};
    for (const TempoSampleType type : types) {
        const size_t size = BytesPerSample(type);
        // Gives 256 and 65536 values for the narrow types. The 1048576 values of 24 bits step by
        // 16 while i % 16 varies the low four bits, so the last is 1048575 * 16 + 15 = 16777215,
        // the top of the range.
        const size_t count = type == TempoSampleType::Signed24 ? 1 << 20 : 1U << (8 * size);
        std::vector<unsigned char> bytes(count * size);
        for (size_t i = 0; i < count; ++i) {
            // Every value of 8 and 16 bits; for 24 bits a spread over the whole range.
            const uint32_t value = type == TempoSampleType::Signed24
                                       ? static_cast<uint32_t>(i * 16 + (i % 16))
                                       : static_cast<uint32_t>(i);
            for (size_t b = 0; b < size; ++b) {
                bytes[i * size + b] = static_cast<unsigned char>(value >> (8 * b));
            }
        }
        std::vector<float> values(count);
        SamplesToFloat(type, bytes.data(), values.data(), count);
        std::vector<unsigned char> back(bytes.size());
        FloatToSamples(type, values.data(), back.data(), count);
        EXPECT_TRUE(back == bytes) << SampleTypeName(type);
    }
}

// Decoding agrees with the tests' own reading of each type.
TEST(SampleConversionDecode, SamplesReadAsTheirSignedValue) {
    // These are exact binary fractions that even 8 bits can hold, 0.75 being 128 + 96 = 224, so
    // the comparison below needs no tolerance. 1.0 is absent because the integer types would clip
    // it.
    const std::vector<double> values = {0.0, 0.5, -0.5, 0.25, -1.0, 0.75};
    const TempoSampleType types[] = {TempoSampleType::Unsigned8, TempoSampleType::Signed16,
                                     TempoSampleType::Signed24, TempoSampleType::Signed32,
                                     TempoSampleType::Float32};
    for (const TempoSampleType type : types) {
        const auto bytes = Encode(type, values);
        std::vector<float> decoded(values.size());
        SamplesToFloat(type, bytes.data(), decoded.data(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(static_cast<double>(decoded[i]), values[i]) << SampleTypeName(type);
        }
    }
}

} // namespace
