/*
 * Checks how settings are stored in and loaded from a registry key as readable texts, and what is
 * answered for values that are missing, empty, of another type, too long or changing during the
 * load. The settings tests go through CQKPersistenceImpl with a CTestSettingsOwner, while the
 * string and block tests call the back end directly through a holder that owns one reference. Raw
 * values are planted and inspected through CTestRegistryKey, so the stored form is judged apart
 * from the reader. Loading owners start with a Rate of 7.0, which is neither stored nor the
 * default 1.0, so a field left alone would show.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"
#include "persist/RegReadablePersistence.h"

namespace {

// The length takes in the terminator, because the saved REG_SZ data is expected to hold it:
// Text("-1") is the three bytes '-', '1' and 0.
std::vector<BYTE> Text(const char* text) {
    return BytesOf(text, strlen(text) + 1);
}

// A registry back end held for the length of a test, as an archive would hold it.
class CHeldRegBackEnd {
public:
    explicit CHeldRegBackEnd(const CTestRegistryKey& key)
        : m_backEnd(new CQKRegReadablePersistence(HKEY_CURRENT_USER, key.Subkey())) {
        // This reference is the one the destructor gives back; the back end has to stay alive for
        // as long as operator-> hands it out.
        m_backEnd->AddRef();
    }
    ~CHeldRegBackEnd() { m_backEnd->Release(); }
    IQKPersistence* operator->() const { return m_backEnd; }

private:
    IQKPersistence* m_backEnd;
};

} // namespace

TEST(RegReadablePersistence, SaveStoresReadableTextsAndKeepsOtherValues) {
    CTestRegistryKey key("Readable");
    // A value the owner knows nothing of. It has to survive the save with its type and bytes, so a
    // save may not clear the key first.
    const DWORD other = 7;
    ASSERT_TRUE(key.SetValue("Other", REG_DWORD, &other, sizeof(other)));
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 2.5);
    ASSERT_EQ(persistence.SaveRegReadable(HKEY_CURRENT_USER, key.Subkey(), &owner), S_OK);
    // VARIANT_TRUE is -1 as a number, hence the text "-1" for Enable.
    const struct {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
    } expected[] = {
        {"Enable", REG_SZ, Text("-1")},
        {"Rate", REG_SZ, Text("2.5")},
        {"Other", REG_DWORD, BytesOf(&other, sizeof(other))},
    };
    for (const auto& e : expected) {
        DWORD type = 0;
        std::vector<BYTE> bytes;
        ASSERT_TRUE(key.GetValue(e.name, &type, &bytes)) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        EXPECT_EQ(bytes, e.bytes) << e.name;
    }

    CTestSettingsOwner loaded(0, 7.0);
    ASSERT_EQ(persistence.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), &loaded), S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 2.5);
}

TEST(RegReadablePersistence, LoadFromAMissingKeyCreatesItAndFails) {
    CTestRegistryKey key("Missing");
    ASSERT_FALSE(key.Exists());
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(0, 7.0);
    // Opening for a load creates the key, yet the values are still missing from it, so the load
    // fails.
    EXPECT_EQ(persistence.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), &owner), E_FAIL);
    EXPECT_TRUE(key.Exists());
    // A failed load does not leave the 0 and 7.0 the owner started with: both fields hold their
    // defaults.
    EXPECT_EQ(owner.Enable, VARIANT_TRUE);
    EXPECT_EQ(owner.Rate, 1.0);
}

TEST(RegReadablePersistence, ValuesOfAnotherTypeOrEmptyAreRefused) {
    const DWORD dword = 0;
    // Enable is read before Rate. A refused Enable therefore shows as the default -1, while in the
    // Rate row the planted "0" has already been loaded when the failure comes.
    const struct {
        const char* what;
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
        VARIANT_BOOL enable;
    } cases[] = {
        {"Enable as REG_DWORD", "Enable", REG_DWORD, BytesOf(&dword, sizeof(dword)), VARIANT_TRUE},
        {"Enable empty", "Enable", REG_SZ, Text(""), VARIANT_TRUE},
        {"Rate as REG_EXPAND_SZ", "Rate", REG_EXPAND_SZ, Text("2"), 0},
    };
    for (const auto& c : cases) {
        CTestRegistryKey key("Types");
        // The case's own value is set next and replaces this one when its name is Enable; in the
        // Rate row this "0" stays.
        ASSERT_TRUE(key.SetValue("Enable", REG_SZ, "0", 2));
        ASSERT_TRUE(
            key.SetValue(c.name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())));
        CQKPersistenceImpl persistence;
        CTestSettingsOwner owner(1, 7.0);
        EXPECT_EQ(persistence.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), &owner), E_FAIL)
            << c.what;
        // This tells a refusal from a conversion: a REG_DWORD of 0 taken as a value would give 0,
        // and a field never touched would still be 1.
        EXPECT_EQ(owner.Enable, c.enable) << c.what;
        EXPECT_EQ(owner.Rate, 1.0) << c.what;
    }
}

// A text that is no value of its type fails the load; the value keeps its default.
TEST(RegReadablePersistence, TextsThatDoNotConvertFailTheLoad) {
    // The first failing text ends the load. With "yes" for Enable, the good "2" is not taken and
    // Rate stays at 1.0; with a bad Rate, the Enable of 0 read before it is kept.
    const struct {
        const char* enable;
        const char* rate;
        HRESULT result;
        VARIANT_BOOL loadedEnable;
    } cases[] = {
        {"yes", "2", DISP_E_TYPEMISMATCH, VARIANT_TRUE},
        {"0", "inf", DISP_E_TYPEMISMATCH, 0},
        {"0", "abc", DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        CTestRegistryKey key("Texts");
        ASSERT_TRUE(
            key.SetValue("Enable", REG_SZ, c.enable, static_cast<DWORD>(strlen(c.enable) + 1)));
        ASSERT_TRUE(key.SetValue("Rate", REG_SZ, c.rate, static_cast<DWORD>(strlen(c.rate) + 1)));
        CQKPersistenceImpl persistence;
        CTestSettingsOwner owner(1, 7.0);
        EXPECT_EQ(persistence.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), &owner), c.result)
            << c.enable << " " << c.rate;
        EXPECT_EQ(owner.Enable, c.loadedEnable) << c.enable << " " << c.rate;
        EXPECT_EQ(owner.Rate, 1.0) << c.enable << " " << c.rate;
    }
}

TEST(RegReadablePersistence, StringsAreReadIntoTheCallersBufferOnlyWhenTheyFit) {
    CTestRegistryKey key("Strings");
    ASSERT_TRUE(key.SetValue("Empty", REG_SZ, "", 1));
    ASSERT_TRUE(key.SetValue("Name", REG_SZ, "abc", 4));
    // Three bytes without a terminator, which the registry permits. The reader has to end the text
    // itself, as the comparison with "xyz" shows.
    ASSERT_TRUE(key.SetValue("Unterminated", REG_SZ, "xyz", 3));
    CHeldRegBackEnd backEnd(key);
    char area[8];
    memset(area, 'x', sizeof(area));
    // An empty string is a valid string and succeeds, whereas an empty text for a scalar such as
    // Enable fails the load.
    ASSERT_EQ(backEnd->Read(area, sizeof(area), "Empty", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(area, "");
    EXPECT_EQ(backEnd->Read(area, sizeof(area), "Missing", PERSIST_STRING, VT_EMPTY), E_FAIL);
    ASSERT_EQ(backEnd->Read(area, sizeof(area), "Unterminated", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(area, "xyz");
    memset(area, 'x', sizeof(area));
    // "abc" needs four bytes with its terminator, so three are refused. Reading at area + 2 leaves
    // filler on both sides, and the comparison of all eight bytes shows a write before, inside or
    // behind the buffer.
    EXPECT_EQ(backEnd->Read(area + 2, 3, "Name", PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_EQ(std::string(area, sizeof(area)), std::string(8, 'x'));
    ASSERT_EQ(backEnd->Read(area + 2, 4, "Name", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(area + 2, "abc");
}

TEST(RegReadablePersistence, BlocksAreBinaryValuesOfExactlyTheirSize) {
    CTestRegistryKey key("Blocks");
    const BYTE block[4] = {1, 2, 3, 4};
    {
        CHeldRegBackEnd backEnd(key);
        ASSERT_EQ(backEnd->Write(block, 4, "Block", PERSIST_BINARY, VT_EMPTY), S_OK);
        // A kind of 5 is refused here, unlike in the stream back end, which writes other kinds as
        // raw bytes.
        EXPECT_EQ(backEnd->Write(block, 4, "Other", static_cast<PersistKind>(5), VT_EMPTY), E_FAIL);
    }
    DWORD type = 0;
    std::vector<BYTE> stored;
    ASSERT_TRUE(key.GetValue("Block", &type, &stored));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(stored, BytesOf(block, 4));

    CHeldRegBackEnd backEnd(key);
    BYTE read[4] = {};
    ASSERT_EQ(backEnd->Read(read, 4, "Block", PERSIST_BINARY, VT_EMPTY), S_OK);
    EXPECT_EQ(BytesOf(read, 4), BytesOf(block, 4));
    BYTE shorter[3] = {9, 9, 9};
    // Four stored bytes do not go into three: the block is refused rather than cut, and the 9s
    // stay.
    EXPECT_EQ(backEnd->Read(shorter, 3, "Block", PERSIST_BINARY, VT_EMPTY), E_FAIL);
    EXPECT_EQ(BytesOf(shorter, 3), std::vector<BYTE>({9, 9, 9}));
}

// Another writer committing texts of changing length between the reader's size query and its
// read never fails a load: the reader takes one whole text or the other.
TEST(RegReadablePersistence, LoadWhileAnotherWriterCommitsSucceeds) {
    CTestRegistryKey key("Concurrent");
    ASSERT_TRUE(key.SetValue("Enable", REG_SZ, "0", 2));
    // Both texts mean 2.5 but differ much in length, so either one read whole gives the same Rate,
    // and a size that was queried for the short one is too small for the long one.
    const char* rates[] = {"2.5", "2.50000000000000000000000000000000000"};
    // Set before the thread starts, because RegOpenKeyExA opens an existing key and does not
    // create one. The 4 counts "2.5" and its terminator.
    ASSERT_TRUE(key.SetValue("Rate", REG_SZ, rates[0], 4));
    std::atomic<bool> stop(false);
    std::thread writer([&] {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.Subkey(), 0, KEY_SET_VALUE, &handle) !=
            ERROR_SUCCESS) {
            return;
        }
        for (unsigned i = 0; !stop; ++i) {
            const char* text = rates[i % 2];
            RegSetValueExA(handle, "Rate", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(strlen(text) + 1));
        }
        RegCloseKey(handle);
    });
    int failures = 0;
    for (int i = 0; i < 300; ++i) {
        CQKPersistenceImpl persistence;
        CTestSettingsOwner owner(1, 7.0);
        const HRESULT hr = persistence.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), &owner);
        // Failures are recorded without leaving the function: a fatal assertion would return while
        // the thread is still joinable, and destroying such a std::thread ends the process.
        if (hr != S_OK || owner.Rate != 2.5) {
            ADD_FAILURE() << std::hex << hr << " " << owner.Rate << " " << owner.Enable;
            ++failures;
        }
    }
    // The flag has to be set before the join, since the writer loops until it sees it. The join in
    // turn keeps key, rates and stop alive for as long as the thread uses them by reference.
    stop = true;
    writer.join();
    EXPECT_EQ(0, failures);
}
