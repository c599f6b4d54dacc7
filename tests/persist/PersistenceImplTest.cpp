/*
 * Checks the persistence object across its storage forms: streams, memory, files, registry and,
 * for result codes, INI and XML too. Stream, memory, file and registry blob share one compact
 * form, so the same expected bytes serve for all of them. Most tests save from one owner and load
 * into another that starts with different values. Callback owners add the failures and partial
 * saves an ordinary owner would not produce, showing when an owner is run and what becomes of its
 * result.
 */
#include <gtest/gtest.h>

#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"

using Microsoft::WRL::ComPtr;

namespace {

// A saved owner takes ten bytes, two for Enable followed by eight for Rate, with no header or
// names.
const std::vector<BYTE> kEnabledAtRateOne = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
const std::vector<BYTE> kEnabledAtRateTwoAndHalf = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
const char kBlobValue[] = "Settings";

// An owner that writes only "Enable" and then fails.
HRESULT WriteEnableThenFail(CQKArchive* archive) {
    const VARIANT_BOOL enable = VARIANT_TRUE;
    if (archive->Direction == ARCHIVE_SAVE) {
        archive->Persistence->Write(&enable, 2, "Enable", PERSIST_VALUE, VT_I2);
    }
    return E_ABORT;
}

} // namespace

TEST(PersistenceImpl, GetSizeMeasuresTheStreamForm) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner;
    // Enable takes 2 bytes and Rate 8.
    EXPECT_EQ(persistence.GetSize(&owner), 10u);
    CCallbackOwner failsAtOnce([](CQKArchive*) { return E_FAIL; });
    EXPECT_EQ(persistence.GetSize(&failsAtOnce), 0u);
    CCallbackOwner failsAfterEnable(WriteEnableThenFail);
    // The size is what was written before the failure, here the 2 bytes of Enable. GetSize has no
    // way to report the failure itself, and an owner that fails at once looks the same as a null
    // one: 0.
    EXPECT_EQ(persistence.GetSize(&failsAfterEnable), 2u);
    EXPECT_EQ(persistence.GetSize(nullptr), 0u);
}

TEST(PersistenceImpl, MemoryRoundTrip) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner saved(VARIANT_TRUE, 2.5);
    // Two bytes longer than the stream form and filled with a marker, so a write past the tenth
    // byte shows up.
    std::vector<BYTE> buffer(12, 0xCC);
    ASSERT_EQ(persistence.SaveMemory(buffer.data(), &saved), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 10), kEnabledAtRateTwoAndHalf);
    EXPECT_EQ(buffer[10], 0xCC); // nothing beyond the stream form

    CTestSettingsOwner loaded(0, 9.0);
    ASSERT_EQ(persistence.LoadMemory(buffer.data(), &loaded), S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 2.5);
}

TEST(PersistenceImpl, NullBufferOrStreamIsRefusedWithoutRunningTheOwner) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner;
    // A null buffer gives E_INVALIDARG, but a null stream or a null owner gives E_POINTER. The
    // targets are checked before the owner is used, so the call count stays 0.
    EXPECT_EQ(persistence.SaveMemory(nullptr, &owner), E_INVALIDARG);
    EXPECT_EQ(persistence.LoadMemory(nullptr, &owner), E_INVALIDARG);
    EXPECT_EQ(persistence.SaveStream(nullptr, &owner), E_POINTER);
    EXPECT_EQ(persistence.LoadStream(nullptr, &owner), E_POINTER);
    EXPECT_EQ(owner.SerializeCalls, 0);
    BYTE buffer[10];
    EXPECT_EQ(persistence.SaveMemory(buffer, nullptr), E_POINTER);
}

// The buffer's length is what the owner's current values occupy when saved: an owner that
// saves only "Enable" takes only two bytes, so its rate keeps the default.
TEST(PersistenceImpl, LoadMemoryTakesExactlyTheCurrentSize) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner full(0, 3.0);
    // Saving and loading differ on purpose. The save that measures the length yields 2 bytes, so
    // the load sees only the first 2 of the 10 given.
    CCallbackOwner savesEnableOnly([&](CQKArchive* archive) {
        if (archive->Direction == ARCHIVE_SAVE) {
            return archive->Persistence->Write(&full.Enable, 2, "Enable", PERSIST_VALUE, VT_I2);
        }
        return full.Serialize(archive);
    });
    // The owner still asks for Rate when no bytes are left, and the load answers S_OK all the
    // same. Rate is 1.0 because the owner set its default before reading, and not the 2.5 that
    // follows in the buffer.
    ASSERT_EQ(persistence.LoadMemory(kEnabledAtRateTwoAndHalf.data(), &savesEnableOnly), S_OK);
    EXPECT_EQ(full.Enable, VARIANT_TRUE);
    EXPECT_EQ(full.Rate, 1.0);
}

TEST(PersistenceImpl, SavingToMemoryIgnoresTheOwnersResult) {
    CQKPersistenceImpl persistence;
    CCallbackOwner owner(WriteEnableThenFail);
    std::vector<BYTE> buffer(4, 0xCC);
    // The owner answers E_ABORT, yet the call succeeds and the two bytes already written stay in
    // the buffer. SaveStream differs, as it returns the owner's failure.
    EXPECT_EQ(persistence.SaveMemory(buffer.data(), &owner), S_OK);
    EXPECT_EQ(buffer, std::vector<BYTE>({0xFF, 0xFF, 0xCC, 0xCC}));
}

TEST(PersistenceImpl, OwnersFailureIsReturnedUnchanged) {
    CQKPersistenceImpl persistence;
    CCallbackOwner owner([](CQKArchive*) { return E_ABORT; });
    EXPECT_EQ(persistence.SaveStream(StreamWithBytes({}).Get(), &owner), E_ABORT);
    EXPECT_EQ(persistence.LoadStream(StreamWithBytes({}).Get(), &owner), E_ABORT);
    // This owner writes nothing when measured, so the length is 0; the load still runs it and
    // returns its code.
    EXPECT_EQ(persistence.LoadMemory(kEnabledAtRateOne.data(), &owner), E_ABORT);
}

TEST(PersistenceImpl, ArchiveCarriesDirectionAndOneReferenceToTheBackEnd) {
    CQKPersistenceImpl persistence;
    std::vector<LONG> directions;
    std::vector<LONG> countsWhileRunning;
    CCallbackOwner owner([&](CQKArchive* archive) {
        directions.push_back(archive->Direction);
        EXPECT_EQ(archive->Version, 0);
        // AddRef returns the new count, so 2 means that exactly one reference was held before. The
        // Release right after it restores the balance; without it the back end would never be
        // freed.
        countsWhileRunning.push_back(archive->Persistence->AddRef());
        archive->Persistence->Release();
        return S_OK;
    });
    ASSERT_EQ(persistence.SaveStream(StreamWithBytes({}).Get(), &owner), S_OK);
    ASSERT_EQ(persistence.LoadStream(StreamWithBytes({}).Get(), &owner), S_OK);
    // Each operation runs the owner once, a save with ARCHIVE_SAVE and a load with ARCHIVE_LOAD.
    // No measuring run is added for streams.
    EXPECT_EQ(directions, std::vector<LONG>({ARCHIVE_SAVE, ARCHIVE_LOAD}));
    EXPECT_EQ(countsWhileRunning, std::vector<LONG>({2, 2}));
}

TEST(PersistenceImpl, FileHoldsExactlyTheStreamForm) {
    CQKPersistenceImpl persistence;
    CTempFile file("settings.bin");
    CTestSettingsOwner saved(VARIANT_TRUE, 1.0);
    ASSERT_EQ(persistence.SaveFile(file.WidePath().c_str(), &saved), S_OK);
    // Comparing the whole file shows that nothing comes before or after the ten bytes.
    EXPECT_EQ(file.ReadAll(), kEnabledAtRateOne);

    CTestSettingsOwner loaded(0, 5.0);
    ASSERT_EQ(persistence.LoadFile(file.WidePath().c_str(), &loaded), S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 1.0);
}

TEST(PersistenceImpl, FileErrorsAreTheSystemsErrors) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(0, 5.0);
    CTempFile missing("missing.bin");
    EXPECT_EQ(persistence.LoadFile(missing.WidePath().c_str(), &owner),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The parent of this folder does not exist, so the system reports a missing path and not a
    // missing file.
    const std::wstring noFolder = missing.WidePath() + L"\\folder\\settings.bin";
    EXPECT_EQ(persistence.SaveFile(noFolder.c_str(), &owner),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // The file is opened before the owner is run, so a failure to open leaves the owner's values
    // alone.
    EXPECT_EQ(owner.SerializeCalls, 0);
}

TEST(PersistenceImpl, RegistryBlobRoundTrip) {
    CQKPersistenceImpl persistence;
    CTestRegistryKey key("Blob");
    CTestSettingsOwner saved(VARIANT_TRUE, 2.5);
    ASSERT_EQ(persistence.SaveRegBinary(HKEY_CURRENT_USER, key.Subkey(), kBlobValue, &saved), S_OK);
    DWORD type = 0;
    std::vector<BYTE> stored;
    ASSERT_TRUE(key.GetValue(kBlobValue, &type, &stored));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    // The value holds the same ten bytes as the memory form, with no length or version added.
    EXPECT_EQ(stored, kEnabledAtRateTwoAndHalf);

    CTestSettingsOwner loaded(0, 9.0);
    ASSERT_EQ(persistence.LoadRegBinary(HKEY_CURRENT_USER, key.Subkey(), kBlobValue, &loaded),
              S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 2.5);
}

// Only a REG_BINARY value of exactly the current stream form's length is loaded.
TEST(PersistenceImpl, RegistryBlobOfAnotherShapeIsRefused) {
    // The good blob is made one byte longer (11) and one byte shorter (9), so the length check is
    // tried right at both edges. The third case keeps the right bytes and length and changes only
    // the type.
    std::vector<BYTE> longer = kEnabledAtRateTwoAndHalf;
    longer.push_back(0);
    const std::vector<BYTE> shorter(kEnabledAtRateTwoAndHalf.begin(),
                                    kEnabledAtRateTwoAndHalf.end() - 1);
    const struct {
        const char* what;
        DWORD type;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"one byte longer", REG_BINARY, longer},
        {"one byte shorter", REG_BINARY, shorter},
        {"not binary", REG_SZ, kEnabledAtRateTwoAndHalf},
    };
    for (const auto& c : cases) {
        CQKPersistenceImpl persistence;
        // A new key object in each round deletes the value stored by the one before.
        CTestRegistryKey key("BadBlob");
        ASSERT_TRUE(
            key.SetValue(kBlobValue, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())));
        CTestSettingsOwner owner(0, 9.0);
        EXPECT_EQ(persistence.LoadRegBinary(HKEY_CURRENT_USER, key.Subkey(), kBlobValue, &owner),
                  E_FAIL)
            << c.what;
        // A load run would first set the owner's defaults, TRUE and 1.0. Finding 0 and 9.0 shows
        // that the blob was refused before that.
        EXPECT_EQ(owner.Enable, 0) << c.what;
        EXPECT_EQ(owner.Rate, 9.0) << c.what;
    }
    CQKPersistenceImpl persistence;
    CTestRegistryKey key("NoBlob");
    CTestSettingsOwner owner(0, 9.0);
    EXPECT_EQ(persistence.LoadRegBinary(HKEY_CURRENT_USER, key.Subkey(), kBlobValue, &owner),
              E_FAIL);
    // With no value stored the owner is not even run to measure its size.
    EXPECT_EQ(owner.SerializeCalls, 0);
}

// An owner that answers S_FALSE makes every operation answer S_OK.
TEST(PersistenceImpl, PositiveSuccessCodesBecomeSOk) {
    CTempFile file("sfalse.bin");
    CTempFile ini("sfalse.ini");
    CTempFile xml("sfalse.xml");
    CTestRegistryKey key("SFalse");
    const std::wstring path = file.WidePath();
    const char section[] = "Section";
    const struct {
        const char* name;
        std::function<HRESULT(CQKPersistenceImpl&, IQKSerializable*)> run;
    } operations[] = {
        {"SaveStream",
         [](CQKPersistenceImpl& p, IQKSerializable* o) {
             return p.SaveStream(StreamWithBytes({}).Get(), o);
         }},
        {"LoadStream",
         [](CQKPersistenceImpl& p, IQKSerializable* o) {
             // Streams are not shared between operations, so this one brings its own valid bytes.
             return p.LoadStream(StreamWithBytes(kEnabledAtRateOne).Get(), o);
         }},
        {"SaveMemory",
         [](CQKPersistenceImpl& p, IQKSerializable* o) {
             // Ten bytes are exactly the stream form of the test owner.
             BYTE buffer[10];
             return p.SaveMemory(buffer, o);
         }},
        {"LoadMemory",
         [](CQKPersistenceImpl& p, IQKSerializable* o) {
             return p.LoadMemory(kEnabledAtRateOne.data(), o);
         }},
        {"SaveFile",
         [&](CQKPersistenceImpl& p, IQKSerializable* o) { return p.SaveFile(path.c_str(), o); }},
        {"LoadFile",
         [&](CQKPersistenceImpl& p, IQKSerializable* o) { return p.LoadFile(path.c_str(), o); }},
        {"SaveRegBinary",
         [&](CQKPersistenceImpl& p, IQKSerializable* o) {
             return p.SaveRegBinary(HKEY_CURRENT_USER, key.Subkey(), kBlobValue, o);
         }},
        {"LoadRegBinary",
         [&](CQKPersistenceImpl& p, IQKSerializable* o) {
             return p.LoadRegBinary(HKEY_CURRENT_USER, key.Subkey(), kBlobValue, o);
         }},
        {"SaveIni", [&](CQKPersistenceImpl& p,
                        IQKSerializable* o) { return p.SaveIni(ini.Path().c_str(), section, o); }},
        {"LoadIni", [&](CQKPersistenceImpl& p,
                        IQKSerializable* o) { return p.LoadIni(ini.Path().c_str(), section, o); }},
        {"SaveXml", [&](CQKPersistenceImpl& p,
                        IQKSerializable* o) { return p.SaveXml(xml.Path().c_str(), "Title", o); }},
        {"LoadXml", [&](CQKPersistenceImpl& p,
                        IQKSerializable* o) { return p.LoadXml(xml.Path().c_str(), "Title", o); }},
        {"SaveRegReadable",
         [&](CQKPersistenceImpl& p, IQKSerializable* o) {
             return p.SaveRegReadable(HKEY_CURRENT_USER, key.Subkey(), o);
         }},
        {"LoadRegReadable",
         [&](CQKPersistenceImpl& p, IQKSerializable* o) {
             return p.LoadRegReadable(HKEY_CURRENT_USER, key.Subkey(), o);
         }},
    };
    for (const auto& operation : operations) {
        CQKPersistenceImpl persistence;
        CTestSettingsOwner owner;
        // Takes effect only after both values were handled, so a failed read or write would still
        // come through as an error.
        owner.ResultAfterValues = S_FALSE;
        EXPECT_EQ(operation.run(persistence, &owner), S_OK) << operation.name;
        // Rules out an S_OK that was returned without running the owner.
        EXPECT_GT(owner.SerializeCalls, 0) << operation.name;
    }
}
