/*
 * Checks how settings are stored in and read from one section of an INI file. Most tests go
 * through SaveIni and LoadIni with a settings owner, while the last two call the back end directly
 * to reach strings, binary data and kinds the owner does not use. Expected files are compared byte
 * for byte or through the Windows profile functions. The temporary file is removed at the end of
 * its scope, so nothing carries over between cases.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "persist/IniFilePersistence.h"
#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"

namespace {

const char kSection[] = "QORL Video Dynamic Rate Control Filter";

// Bytes are taken as stored, without newline translation, so the tests can insist on "\r\n". A
// missing file gives an empty string.
std::string FileText(const CTempFile& file) {
    const std::vector<BYTE> bytes = file.ReadAll();
    return std::string(bytes.begin(), bytes.end());
}

// An INI back end held for the length of a test, as an archive would hold it.
class CHeldIniBackEnd {
public:
    // Takes the reference that the destructor gives back, so the raw pointer stays valid for the
    // whole life of this object.
    explicit CHeldIniBackEnd(const CTempFile& file)
        : m_backEnd(new CQKIniFilePersistence(file.Path().c_str(), kSection)) {
        m_backEnd->AddRef();
    }
    ~CHeldIniBackEnd() { m_backEnd->Release(); }
    IQKPersistence* operator->() const { return m_backEnd; }

private:
    IQKPersistence* m_backEnd;
};

} // namespace

TEST(IniFilePersistence, SaveWritesOneSectionWithTheValuesAsText) {
    CTempFile file("save.ini");
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 2.5);
    ASSERT_EQ(persistence.SaveIni(file.Path().c_str(), kSection, &owner), S_OK);
    // VARIANT_TRUE is -1 as a signed 16-bit number and appears in that form. The rate is written
    // without padding zeros.
    EXPECT_EQ(FileText(file), std::string("[") + kSection + "]\r\nEnable=-1\r\nRate=2.5\r\n");

    // Starts with values unlike the saved ones, so a load that changes nothing fails the checks
    // below.
    CTestSettingsOwner loaded(0, 7.0);
    ASSERT_EQ(persistence.LoadIni(file.Path().c_str(), kSection, &loaded), S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 2.5);
}

TEST(IniFilePersistence, SaveReplacesTheSectionAndKeepsOthers) {
    CTempFile file("replace.ini");
    // "Old" is a key the owner never writes. It has to vanish, which shows that the section is
    // replaced and not merged key by key.
    ASSERT_TRUE(file.WriteAll(std::string("[Other]\r\nKeep=1\r\n[") + kSection +
                              "]\r\nOld=3\r\nEnable=0\r\n"));
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_FALSE, 0.5);
    ASSERT_EQ(persistence.SaveIni(file.Path().c_str(), kSection, &owner), S_OK);
    char keys[256] = {};
    const DWORD length =
        GetPrivateProfileSectionA(kSection, keys, sizeof(keys), file.Path().c_str());
    // The function returns the pairs with a null after each: 9 characters for "Enable=0" and 9 for
    // "Rate=0.5", 18 in all. The explicit length keeps the literal from ending at its first null.
    EXPECT_EQ(std::string(keys, length), std::string("Enable=0\0Rate=0.5\0", 18));
    char kept[8] = {};
    GetPrivateProfileStringA("Other", "Keep", "", kept, sizeof(kept), file.Path().c_str());
    EXPECT_STREQ(kept, "1");
}

TEST(IniFilePersistence, HandWrittenFilesLoad) {
    // Must outlive the table below, which holds only a pointer to its text.
    const std::string kLongRate = "Enable=0\r\nRate=" + std::string(1000000, '9') + "\r\n";
    const struct {
        const char* what;
        const char* body;
        HRESULT result;
        VARIANT_BOOL enable;
        double rate;
    } cases[] = {
        {"other order, extra keys, other case", "rate=0.5\r\nExtra=x\r\nENABLE=0\r\n", S_OK, 0,
         0.5},
        {"rate missing", "Enable=0\r\n", E_FAIL, 0, 1.0},
        {"enable empty", "Enable=\r\nRate=3\r\n", E_FAIL, VARIANT_TRUE, 1.0},
        {"rate that is no number", "Enable=0\r\nRate=fast\r\n", DISP_E_TYPEMISMATCH, 0, 1.0},
        {"enable that is no number", "Enable=yes\r\nRate=3\r\n", DISP_E_TYPEMISMATCH, VARIANT_TRUE,
         1.0},
        {"enable beyond 16 bits", "Enable=32768\r\nRate=3\r\n", DISP_E_OVERFLOW, VARIANT_TRUE, 1.0},
        {"rate beyond double", "Enable=0\r\nRate=1e309\r\n", DISP_E_OVERFLOW, 0, 1.0},
        {"rate too long for the reader", kLongRate.c_str(), DISP_E_OVERFLOW, 0, 1.0},
        {"section missing", nullptr, E_FAIL, VARIANT_TRUE, 1.0},
    };
    for (const auto& c : cases) {
        CTempFile file("hand.ini");
        ASSERT_TRUE(file.WriteAll(c.body == nullptr
                                      ? std::string("[Other]\r\nEnable=0\r\n")
                                      : std::string("[") + kSection + "]\r\n" + c.body));
        CQKPersistenceImpl persistence;
        // Neither 1 nor 9.0 is an expected result, so the checks also show that the defaults were
        // set on failing loads.
        CTestSettingsOwner owner(1, 9.0);
        EXPECT_EQ(persistence.LoadIni(file.Path().c_str(), kSection, &owner), c.result) << c.what;
        EXPECT_EQ(owner.Enable, c.enable) << c.what;
        EXPECT_EQ(owner.Rate, c.rate) << c.what;
    }
}

TEST(IniFilePersistence, StringsAreReadIntoTheCallersBufferOnlyWhenTheyFit) {
    CTempFile file("strings.ini");
    const std::string longText(300, 'q');
    ASSERT_TRUE(
        file.WriteAll(std::string("[") + kSection + "]\r\nLong=" + longText + "\r\nShort=abc\r\n"));
    CHeldIniBackEnd backEnd(file);
    // Larger than the 300 stored characters, so the cut at 259 cannot come from the size of this
    // buffer.
    char text[400];
    // Texts longer than 259 characters arrive cut to 259.
    ASSERT_EQ(backEnd->Read(text, sizeof(text), "Long", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_EQ(std::string(text), std::string(259, 'q'));
    // A missing key is an empty string.
    strcpy(text, "old");
    ASSERT_EQ(backEnd->Read(text, sizeof(text), "Missing", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(text, "");
    // "abc" and its terminator need four bytes.
    char area[8];
    memset(area, 'x', sizeof(area));
    // One byte too few is refused as a whole. The surrounding 'x' bytes show that neither a
    // partial text nor a terminator was written, inside the target or beside it.
    EXPECT_EQ(backEnd->Read(area + 2, 3, "Short", PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_EQ(std::string(area, sizeof(area)), std::string(8, 'x'));
    ASSERT_EQ(backEnd->Read(area + 2, 4, "Short", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(area + 2, "abc");
}

TEST(IniFilePersistence, BinaryIsNotSupportedAndOtherKindsCarryNoText) {
    CTempFile file("kinds.ini");
    ASSERT_TRUE(file.WriteAll(std::string("[") + kSection + "]\r\nPresent=1\r\n"));
    const BYTE block[2] = {1, 2};
    BYTE target[2] = {7, 7};
    {
        CHeldIniBackEnd backEnd(file);
        EXPECT_EQ(backEnd->Read(target, 2, "Present", PERSIST_BINARY, VT_EMPTY), E_NOTIMPL);
        // For this kind only the key's presence counts: the call succeeds for "Present" and fails
        // for "Absent", and the target keeps its 7 either way.
        EXPECT_EQ(backEnd->Read(target, 2, "Present", static_cast<PersistKind>(5), VT_EMPTY), S_OK);
        EXPECT_EQ(backEnd->Read(target, 2, "Absent", static_cast<PersistKind>(5), VT_EMPTY),
                  E_FAIL);
        EXPECT_EQ(target[0], 7);
    }
    // A second back end does the writing, after the reading one has been released at the end of
    // its scope.
    CHeldIniBackEnd backEnd(file);
    EXPECT_EQ(backEnd->Write(block, 2, "Block", PERSIST_BINARY, VT_EMPTY), E_NOTIMPL);
    EXPECT_EQ(backEnd->Write(block, 2, "Other", static_cast<PersistKind>(5), VT_EMPTY), E_FAIL);
    EXPECT_EQ(backEnd->Write("", 0, "Empty", PERSIST_STRING, VT_EMPTY), S_OK);
    // The refused writes left no keys, and the old "Present" is gone because writing replaces the
    // section. The text is already in the file while the back end is still held.
    EXPECT_EQ(FileText(file), std::string("[") + kSection + "]\r\nEmpty=\r\n");
}
