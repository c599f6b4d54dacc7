/*
 * Checks CQKBase64Encoder with known texts, exact counts and round trips in both of its output
 * modes: into an area the caller passes, or into storage of its own that is fetched afterwards.
 * EncodeAll drives the first mode, and its result is also the reference for the text fetched in
 * the second. Pattern supplies repeatable input of a chosen length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persist/Base64Encoder.h"

namespace {

const BYTE* Bytes(const std::string& text) {
    return reinterpret_cast<const BYTE*>(text.data());
}

// Encodes into an area large enough for the line feeds too.
std::string EncodeAll(const std::vector<BYTE>& input) {
    const LONG n = static_cast<LONG>(input.size());
    // Each full 54 input bytes make 72 characters and one line feed, so n / 54 is added to the
    // length: 108 bytes need 144 + 2.
    std::vector<BYTE> area(static_cast<size_t>(CQKBase64Encoder::EncodedLength(n) + n / 54));
    CQKBase64Encoder encoder;
    const LONG written =
        encoder.Encode(input.data(), n, area.data(), static_cast<LONG>(area.size()));
    return std::string(area.begin(), area.begin() + written);
}

std::vector<BYTE> Pattern(size_t n) {
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        // 37 is odd, so the low byte runs through all 256 values before it repeats, starting 11,
        // 48, 85.
        bytes[i] = static_cast<BYTE>(i * 37 + 11);
    }
    return bytes;
}

} // namespace

TEST(Base64Encoder, EncodesWithPadding) {
    EXPECT_EQ(EncodeAll({'a', 'b', 'c'}), "YWJj");
    // The bits 111111 and 11, the latter filled up to 110000, give '/' and 'w'; two pads complete
    // the group of four.
    EXPECT_EQ(EncodeAll({0xFF}), "/w==");
    EXPECT_EQ(EncodeAll({0x00, 0x01}), "AAE=");
    EXPECT_EQ(EncodeAll({}), "");
}

// Line feeds depend on complete runs of 54 bytes, not on reaching 72 characters: 53 bytes also
// give 72 characters, one of them a pad, and get none, while 54 bytes end in one.
TEST(Base64Encoder, LineFeedAfterEverySeventyTwoCharacters) {
    const struct {
        size_t bytes;
        size_t characters;
        size_t lineFeeds;
    } cases[] = {{53, 72, 0}, {54, 73, 1}, {55, 77, 1}, {100, 137, 1}, {108, 146, 2}};
    for (const auto& c : cases) {
        const std::string text = EncodeAll(Pattern(c.bytes));
        EXPECT_EQ(text.size(), c.characters) << c.bytes;
        size_t lineFeeds = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++lineFeeds;
                // A line and its feed take 73 positions, so feeds may stand only at index 72, 145
                // and so on.
                EXPECT_EQ((i + 1) % 73, 0u) << c.bytes;
            }
        }
        EXPECT_EQ(lineFeeds, c.lineFeeds) << c.bytes;
    }
}

TEST(Base64Encoder, FullAreaStopsTheEncoding) {
    CQKBase64Encoder encoder;
    // The fifth byte lies beyond the size passed and shows whether the encoder writes past it.
    BYTE area[5] = {0, 0, 0, 0, 0x55};
    EXPECT_EQ(encoder.Encode(Bytes("abcdef"), 6, area, 4), 4);
    EXPECT_EQ(std::string(area, area + 4), "YWJj");
    EXPECT_EQ(area[4], 0x55);
}

TEST(Base64Encoder, DecodesAndSkipsWhitespace) {
    // "YW*j" stops at the foreign character: Y and W hold 12 bits, which give the one whole byte
    // 'a', and the other 4 are dropped. Missing pads at the end are accepted.
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {{"YW Jj\r\n", "abc"}, {"YQ==", "a"}, {"YW*j", "a"}, {"YWJjZA", "abcd"}};
    for (const auto& c : cases) {
        const std::string text = c.text;
        const LONG n = static_cast<LONG>(text.size());
        std::vector<BYTE> area(static_cast<size_t>(CQKBase64Encoder::DecodedLength(n)));
        CQKBase64Encoder decoder;
        const LONG got =
            decoder.Decode(Bytes(text), n, area.data(), static_cast<LONG>(area.size()));
        EXPECT_EQ(std::string(area.begin(), area.begin() + got), c.bytes) << c.text;
    }
}

TEST(Base64Encoder, DecodeRefusesTooSmallAnArea) {
    CQKBase64Encoder decoder;
    BYTE area[5];
    // Eight characters hold six bytes. Unlike Encode, which fills what fits, Decode reports 0
    // here.
    EXPECT_EQ(decoder.Decode(Bytes("YWJjZGVm"), 8, area, 5), 0);
}

TEST(Base64Encoder, RoundTripOfEveryByteValue) {
    std::vector<BYTE> input(256);
    for (size_t i = 0; i < 256; ++i) {
        input[i] = static_cast<BYTE>(i);
    }
    const std::string text = EncodeAll(input);
    const LONG n = static_cast<LONG>(text.size());
    std::vector<BYTE> area(static_cast<size_t>(CQKBase64Encoder::DecodedLength(n)));
    CQKBase64Encoder decoder;
    const LONG got = decoder.Decode(Bytes(text), n, area.data(), static_cast<LONG>(area.size()));
    // The text carries four line feeds that yield no bytes, so the area is cut to the count Decode
    // returned.
    area.resize(static_cast<size_t>(got));
    EXPECT_EQ(area, input);
}

TEST(Base64Encoder, OwnStorageGrowsAndIsHandedOut) {
    const std::vector<BYTE> input = Pattern(1000); // 1354 characters: more than one growth step
    CQKBase64Encoder encoder;
    const LONG written = encoder.Encode(input.data(), 1000, nullptr, 0);
    EXPECT_EQ(written, 1354);
    std::vector<BYTE> small(100);
    // A target that is too small gets -1 and leaves the result in place, so the larger call below
    // still succeeds.
    EXPECT_EQ(encoder.GetEncoded(small.data(), 100), -1);
    std::vector<BYTE> text(static_cast<size_t>(written));
    ASSERT_EQ(encoder.GetEncoded(text.data(), written), written);
    EXPECT_EQ(std::string(text.begin(), text.end()), EncodeAll(input));
    EXPECT_EQ(encoder.GetEncoded(text.data(), written), -1); // handed out once

    CQKBase64Encoder decoder;
    EXPECT_EQ(decoder.Decode(text.data(), written, nullptr, 0), 1000);
    std::vector<BYTE> bytes(1000);
    ASSERT_EQ(decoder.GetDecoded(bytes.data(), 1000), 1000);
    EXPECT_EQ(bytes, input);
}
