/*
 * Converts samples between their stored bytes and floats through one scale per integer type, the
 * type's negative full scale. Integers are assembled and split byte by byte, so neither the host's
 * byte order nor the buffer's alignment matters. Every count is in samples, not frames, so callers
 * multiply by the channels.
 */
#include "tempo/SampleConversion.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr double kScale8 = 128.0;
constexpr double kScale16 = 32768.0;
constexpr double kScale24 = 8388608.0;
constexpr double kScale32 = 2147483648.0;

// Rounds `value * scale` to the nearest integer (halves away from zero) within
// [-scale, scale - 1], which fits 32 bits for every type. Plain arithmetic and a 32-bit
// result: the library's rounding and 64-bit conversions cost more than the whole stretch in
// the 32-bit build.
int32_t ToInteger(float value, double scale) {
    const double scaled = static_cast<double>(value) * scale;
    // Written as a negation so that NaN, which fails every comparison, also ends here and never
    // reaches the integer cast.
    if (!(scaled > -scale)) {
        return static_cast<int32_t>(-scale);
    }
    // The positive end is one step short of full scale: at 16 bits, 1.0 scales to 32768 and is
    // clipped to 32767.
    if (scaled >= scale - 1.0) {
        return static_cast<int32_t>(scale - 1.0);
    }
    // The cast cuts towards zero, so half a step is added away from zero first: -1.6 becomes -2.1
    // and then -2.
    return static_cast<int32_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
}

uint32_t ReadLittleEndian(const unsigned char* bytes, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

void WriteLittleEndian(uint32_t value, unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

void SamplesToFloat(TempoSampleType type, const unsigned char* source, float* target,
                    size_t count) {
    switch (type) {
    case TempoSampleType::Unsigned8:
        for (size_t i = 0; i < count; ++i) {
            // Unsigned samples are centred on 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
            target[i] = static_cast<float>((static_cast<double>(source[i]) - kScale8) / kScale8);
        }
        break;
    case TempoSampleType::Signed16:
        for (size_t i = 0; i < count; ++i) {
            // Narrowing to 16 bits brings the sign back: bytes FF FF read as 65535 and become -1.
            const auto value = static_cast<int16_t>(ReadLittleEndian(source + 2 * i, 2));
            target[i] = static_cast<float>(value / kScale16);
        }
        break;
    case TempoSampleType::Signed24:
        for (size_t i = 0; i < count; ++i) {
            // Into the top three bytes of a 32-bit word, so the sign comes along.
            const auto value = static_cast<int32_t>(ReadLittleEndian(source + 3 * i, 3) << 8);
            // The shift multiplied the value by 256, so the divisor does too: FF FF FF becomes
            // -256, and -256 / 2^31 is -1 / 2^23, one 24-bit step.
            target[i] = static_cast<float>(value / (kScale24 * 256.0));
        }
        break;
    case TempoSampleType::Signed32:
        for (size_t i = 0; i < count; ++i) {
            const auto value = static_cast<int32_t>(ReadLittleEndian(source + 4 * i, 4));
            target[i] = static_cast<float>(value / kScale32);
        }
        break;
    case TempoSampleType::Float32:
        // Floats beyond full scale are kept; clipping happens only on the way to an integer type.
        std::memcpy(target, source, count * sizeof(float));
        break;
    }
}

void FloatToSamples(TempoSampleType type, const float* source, unsigned char* target,
                    size_t count) {
    switch (type) {
    case TempoSampleType::Unsigned8:
        for (size_t i = 0; i < count; ++i) {
            // ToInteger answers -128 to 127 here, so adding 128 stays within 0 to 255.
            target[i] = static_cast<unsigned char>(ToInteger(source[i], kScale8) + 128);
        }
        break;
    case TempoSampleType::Signed16:
        for (size_t i = 0; i < count; ++i) {
            WriteLittleEndian(static_cast<uint32_t>(ToInteger(source[i], kScale16)), target + 2 * i,
                              2);
        }
        break;
    case TempoSampleType::Signed24:
        for (size_t i = 0; i < count; ++i) {
            // The unsigned cast keeps the two's complement bits and the writer drops the top byte:
            // -2 is stored as FE FF FF.
            WriteLittleEndian(static_cast<uint32_t>(ToInteger(source[i], kScale24)), target + 3 * i,
                              3);
        }
        break;
    case TempoSampleType::Signed32:
        for (size_t i = 0; i < count; ++i) {
            WriteLittleEndian(static_cast<uint32_t>(ToInteger(source[i], kScale32)), target + 4 * i,
                              4);
        }
        break;
    case TempoSampleType::Float32:
        std::memcpy(target, source, count * sizeof(float));
        break;
    }
}

void SilentSamples(TempoSampleType type, unsigned char* target, size_t count) {
    if (type == TempoSampleType::Unsigned8) {
        // Unsigned 8-bit samples are one byte each, so the sample count is also the byte count.
        std::memset(target, 0x80, count);
        return;
    }
    std::memset(target, 0, count * BytesPerSample(type));
}
