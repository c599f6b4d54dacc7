/*
 * Feeds random values to the readers of stored settings and random bytes to the base64 coder. The
 * first test writes values of mixed type, length and content under a test registry key and loads
 * them back, once as two readable texts and once as a single blob; it demands success or failure
 * only where the stored data settles the outcome. The second encodes and decodes bytes in areas
 * that end at a guard page, then decodes arbitrary text.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "persist/Base64Encoder.h"
#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"
#include "support/GuardedTaskMemory.h"

namespace {

// PickValue and the blob step both index this with Below(10), so a type added here is not drawn
// until both numbers change.
const DWORD kRegistryTypes[] = {
    REG_NONE, REG_SZ,       REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN,
    REG_LINK, REG_MULTI_SZ, REG_QWORD,     0x1234};

// One stored registry value and whether a reader may take it.
struct StoredValue {
    DWORD type;
    std::vector<BYTE> bytes;
    // False does not promise a refusal, as random bytes can happen to spell a number; the test
    // demands one only for a wrong type.
    bool readable; // a REG_SZ holding a number of the value's type
};

StoredValue PickValue(FuzzRandom& random, const char* goodText) {
    StoredValue value;
    value.type = random.OneIn(2) ? REG_SZ : kRegistryTypes[random.Below(10)];
    value.readable = false;
    switch (random.Below(4)) {
    case 0: { // the right text, with or without its terminator
        // The registry stores the bytes as given, so without the extra byte the text 2.25 is four
        // bytes with no terminator, and a reader has to find its end from the stored length.
        value.bytes.assign(goodText, goodText + std::strlen(goodText) + (random.OneIn(2) ? 1 : 0));
        value.readable = value.type == REG_SZ;
        break;
    }
    case 1: {
        static const size_t kLengths[] = {0, 1, 2, 3, 9, 10, 11, 255, 4096};
        value.bytes = random.Bytes(kLengths[random.Below(9)]);
        break;
    }
    case 2:
        value.bytes = random.Bytes(random.Below(70000));
        break;
    default: {
        const std::string bad = "x" + std::string(random.Below(300), '7');
        value.bytes.assign(bad.begin(), bad.end());
        value.bytes.push_back(0);
        break;
    }
    }
    return value;
}

TEST(FuzzTarget, DISABLED_RegistryValues) {
    InstallCrashReport();
    CTestRegistryKey key("fuzz");
    CQKPersistenceImpl persistence;
    const int cases = FuzzCases(500);
    int refused = 0;
    int ran = 0;
    for (int i = 0; i < cases; ++i) {
        ++ran;
        const uint64_t seed = FuzzSeed(7, i);
        FuzzCaseScope scope("registry value", seed);
        FuzzRandom random(seed);
        // One value per name, as readable texts.
        const StoredValue enable = PickValue(random, "0");
        const StoredValue rate = PickValue(random, "2.25");
        // Must succeed before loading: the cases share one key, and after a failed write the load
        // would read the previous case's value.
        ASSERT_TRUE(key.SetValue("Enable", enable.type, enable.bytes.data(),
                                 static_cast<DWORD>(enable.bytes.size())));
        ASSERT_TRUE(key.SetValue("Rate", rate.type, rate.bytes.data(),
                                 static_cast<DWORD>(rate.bytes.size())));
        // Built with -1 and 7.0, so that neither can be mistaken for the expected 0 and 2.25 if a
        // load writes nothing.
        CTestSettingsOwner owner(-1, 7.0);
        const HRESULT hr = persistence.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), &owner);
        refused += FAILED(hr) ? 1 : 0;
        // One load reads both values, so success can be demanded only when both are good, while a
        // wrong type in either must fail it.
        if (enable.readable && rate.readable) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(0, owner.Enable);
            EXPECT_EQ(2.25, owner.Rate);
        }
        if (enable.type != REG_SZ || rate.type != REG_SZ) {
            EXPECT_TRUE(FAILED(hr)) << "loaded a value of registry type "
                                    << (enable.type != REG_SZ ? enable.type : rate.type);
        }
        // The stream form in one value.
        const StoredValue blob = {random.OneIn(3) ? kRegistryTypes[random.Below(10)] : REG_BINARY,
                                  random.Bytes(random.OneIn(2) ? 10 : random.Below(24)), false};
        ASSERT_TRUE(key.SetValue("Blob", blob.type, blob.bytes.data(),
                                 static_cast<DWORD>(blob.bytes.size())));
        CTestSettingsOwner blobOwner(0, 7.0);
        const HRESULT blobHr =
            persistence.LoadRegBinary(HKEY_CURRENT_USER, key.Subkey(), "Blob", &blobOwner);
        SCOPED_TRACE(testing::Message()
                     << "blob of type " << blob.type << ", " << blob.bytes.size() << " bytes");
        // Ten bytes are a 2-byte flag and an 8-byte rate. A longer REG_BINARY blob may load or
        // fail, as neither is demanded. The parts are compared as bytes because random bits can
        // form a NaN, which is unequal even to itself.
        if (blob.type != REG_BINARY || blob.bytes.size() < 10) {
            EXPECT_TRUE(FAILED(blobHr)) << "loaded with 0x" << std::hex << blobHr;
        } else if (blob.bytes.size() == 10) {
            EXPECT_EQ(S_OK, blobHr);
            EXPECT_EQ(0, std::memcmp(&blobOwner.Enable, blob.bytes.data(), 2));
            EXPECT_EQ(0, std::memcmp(&blobOwner.Rate, blob.bytes.data() + 2, 8));
        }
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    ReportCases("registry values", ran, refused);
}

// Encoding any bytes and decoding the text gives them back, each into an area of exactly
// the documented size; any text decodes without writing past its area.
TEST(FuzzTarget, DISABLED_Base64Text) {
    InstallCrashReport();
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n \t*-_.\x80\xFF";
    const int cases = FuzzCases(3000);
    int ran = 0;
    for (int i = 0; i < cases; ++i) {
        ++ran;
        const uint64_t seed = FuzzSeed(8, i);
        FuzzCaseScope scope("base64", seed);
        FuzzRandom random(seed);
        const std::vector<BYTE> input = random.Bytes(random.Below(i % 10 == 0 ? 20000 : 300));
        const LONG n = static_cast<LONG>(input.size());
        GuardedBlock encoded(static_cast<size_t>(CQKBase64Encoder::EncodedLength(n) + n / 54));
        CQKBase64Encoder encoder;
        const LONG written =
            encoder.Encode(input.data(), n, encoded.Data(), static_cast<LONG>(encoded.Size()));
        // These stop the test at once, because written becomes a length and an area size below,
        // and a negative one would turn into a huge size_t.
        ASSERT_GE(written, 0);
        ASSERT_LE(written, static_cast<LONG>(encoded.Size()));
        GuardedBlock decoded(static_cast<size_t>(CQKBase64Encoder::DecodedLength(written)));
        CQKBase64Encoder decoder;
        const LONG got = decoder.Decode(encoded.Data(), written, decoded.Data(),
                                        static_cast<LONG>(decoded.Size()));
        ASSERT_EQ(n, got);
        EXPECT_EQ(0, std::memcmp(decoded.Data(), input.data(), input.size()));

        // Text of any characters, into an exact area and into one too small.
        std::string text(random.Below(2000), 'A');
        for (char& c : text) {
            c = kAlphabet[random.Below(sizeof(kAlphabet) - 1)];
        }
        const LONG length = static_cast<LONG>(text.size());
        GuardedBlock exact(static_cast<size_t>(CQKBase64Encoder::DecodedLength(length)));
        CQKBase64Encoder textDecoder;
        const LONG taken = textDecoder.Decode(reinterpret_cast<const BYTE*>(text.data()), length,
                                              exact.Data(), static_cast<LONG>(exact.Size()));
        EXPECT_LE(taken, static_cast<LONG>(exact.Size()));
        // Draws 0 up to the exact size, both included, so the area is sometimes empty and
        // sometimes just large enough.
        GuardedBlock small(random.Below(static_cast<uint32_t>(exact.Size()) + 1));
        CQKBase64Encoder smallDecoder;
        const LONG smallTaken =
            smallDecoder.Decode(reinterpret_cast<const BYTE*>(text.data()), length, small.Data(),
                                static_cast<LONG>(small.Size()));
        EXPECT_LE(smallTaken, static_cast<LONG>(small.Size()));
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    // Two inputs per case, the byte block and the random text.
    ReportCases("base64 texts", 2 * ran, 0);
}

} // namespace
