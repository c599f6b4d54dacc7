// The filter's settings through every medium of the common interface: the caller's memory,
// XML and INI files, and the registry of the test prefix.
#include <msxml.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/FilterName.h"
#include "common/SettingsKey.h"
#include "persist/PersistTestSupport.h"
#include "platform/Bstr.h"
#include "platform/ResultMacros.h"
#include "support/RateFilterGraph.h"
#include "support/TestStream.h"
#include "support/UserNumberSymbols.h"

using Microsoft::WRL::ComPtr;

namespace {

// A number as the value conversion of the settings media writes it in this locale.
std::string LocaleNumber(double value) {
    // The conversion runs in place and uses the user's locale, so 2.5 becomes "2.5" or "2,5".
    // Expected texts must be built this way to match on any machine.
    VARIANT number;
    VariantInit(&number);
    V_VT(&number) = VT_R8;
    V_R8(&number) = value;
    if (FAILED(VariantChangeType(&number, &number, 0, VT_BSTR))) {
        return std::string();
    }
    std::string text;
    for (const wchar_t* c = V_BSTR(&number); *c != L'\0'; ++c) {
        // Keeps the low byte of each character, which is enough for ASCII digits, signs and
        // separators.
        text += static_cast<char>(*c);
    }
    VariantClear(&number);
    return text;
}

// Widens byte by byte without a code page, so it is exact for ASCII text alone.
CBstr WideText(const std::string& text) {
    return CBstr(std::wstring(text.begin(), text.end()));
}

std::string NarrowText(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// The header of the filter's section in an INI file.
const std::string kIniSection = std::string("[") + kFilterName + "]\r\n";

// The settings in the filter's stream form: the flag, then the rate.
std::vector<BYTE> StreamForm(short flag, double rate) {
    std::vector<BYTE> bytes = BytesOf(&flag, sizeof(flag));
    const std::vector<BYTE> rateBytes = BytesOf(&rate, sizeof(rate));
    bytes.insert(bytes.end(), rateBytes.begin(), rateBytes.end());
    return bytes;
}

// The filter's IPersistStream data: the version field "00000000000 " in UTF-16, then the
// settings.
std::vector<BYTE> PersistStreamData(const std::vector<BYTE>& settings) {
    std::vector<BYTE> data;
    for (char c : std::string("00000000000 ")) {
        data.push_back(static_cast<BYTE>(c));
        data.push_back(0);
    }
    data.insert(data.end(), settings.begin(), settings.end());
    return data;
}

class SettingsTransferTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the filter is created, because a new filter starts with the saved
        // values and would carry over those of an earlier run.
        DeleteSavedSettings();
        m_filter = NewRateControlFilter();
        ASSERT_TRUE(m_filter);
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
        ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_common));
    }

    void TearDown() override {
        for (const std::string& path : m_files) {
            // DeleteFileA removes neither folders nor read-only files, so a test that makes one
            // has to undo that itself. A path that was never written just fails here, without
            // harm.
            DeleteFileA(path.c_str());
        }
        DeleteSavedSettings();
    }

    // A file name in the prefix's temporary folder, deleted after the test.
    std::string TempPath(const std::string& leafName) {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        // The process id keeps test programs running at the same time from sharing a file.
        std::string path = std::string(folder) + "qmvauto_" +
                           std::to_string(GetCurrentProcessId()) + "_" + leafName;
        // Removes a leftover of the same name, so a test can also rely on the returned path not
        // existing yet.
        DeleteFileA(path.c_str());
        m_files.push_back(path);
        return path;
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // A failed assertion in this helper leaves the helper but not the calling test, which goes
        // on with the failure recorded.
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        ASSERT_EQ(text.size(), written);
    }

    static std::string ReadFileText(const std::string& path) {
        std::string text;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return text;
        }
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got != 0) {
            text.append(chunk, got);
        }
        CloseHandle(file);
        return text;
    }

    void SetValues(bool enable, double rate) {
        ASSERT_EQ(S_OK, m_control->put_Enable(enable ? VARIANT_TRUE : VARIANT_FALSE));
        ASSERT_EQ(S_OK, m_control->put_Rate(rate));
    }

    static void ExpectValues(IQMVDynRateCtrl* control, VARIANT_BOOL enable, double rate) {
        // Neither start value can pass for an answer: VARIANT_BOOL is 0 or -1, and the tests use
        // positive rates. A getter that returns S_OK without writing is therefore caught.
        VARIANT_BOOL gotEnable = 99;
        double gotRate = -1;
        ASSERT_EQ(S_OK, control->get_Enable(&gotEnable));
        ASSERT_EQ(S_OK, control->get_Rate(&gotRate));
        EXPECT_EQ(enable, gotEnable);
        // Compared exactly. The rates used, such as 2.5, 0.75 and 4.25, are exact in binary and
        // short in decimal, so a trip through text does not change them.
        EXPECT_EQ(rate, gotRate);
    }
    void ExpectValues(VARIANT_BOOL enable, double rate) {
        ExpectValues(m_control.Get(), enable, rate);
    }

    HRESULT Export(const std::string& path) {
        return m_common->ExportSettings(WideText(path).Get());
    }
    HRESULT Import(const std::string& path) {
        return m_common->ImportSettings(WideText(path).Get());
    }
    HRESULT ImportText(const std::string& path, const std::string& text) {
        WriteFile(path, text);
        return Import(path);
    }

    // A readable value under the settings key, as a commit writes it.
    static void SaveRegistryText(const char* name, const std::string& text) {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueA(HKEY_CURRENT_USER, kSettingsKeyPath, name, REG_SZ, text.c_str(),
                                  static_cast<DWORD>(text.size() + 1)));
    }
    static std::string SavedRegistryText(const char* name) {
        char text[64] = {};
        DWORD size = sizeof(text);
        if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKeyPath, name, RRF_RT_REG_SZ, nullptr, text,
                         &size) != ERROR_SUCCESS) {
            return std::string();
        }
        return text;
    }

    // Loads the filter's IPersistStream data from `stream`.
    HRESULT LoadPersistStream(IStream* stream) {
        ComPtr<IPersistStream> persist;
        RETURN_IF_FAILED(m_filter.As(&persist));
        return persist->Load(stream);
    }

    // The filter as the owner of its settings, for the media the common interface does not
    // write.
    IQKSerializable* SettingsOwner() { return static_cast<CDynRateCtrl*>(m_filter.Get()); }

    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMVDynRateCtrl> m_control;
    ComPtr<IQMMCommon> m_common;
    std::vector<std::string> m_files;
};

TEST_F(SettingsTransferTest, WriteToMemoryReportsTheSize) {
    // The size pointer is required even when no buffer is given.
    EXPECT_EQ(E_INVALIDARG, m_common->WriteToMemory(nullptr, nullptr));
    LONG size = -1;
    EXPECT_EQ(S_OK, m_common->WriteToMemory(nullptr, &size));
    // Two bytes of VARIANT_BOOL plus eight bytes of double, without padding.
    EXPECT_EQ(10, size);
    // No buffer to load from: refused, and the values stay.
    SetValues(false, 2.0);
    EXPECT_EQ(E_INVALIDARG, m_common->LoadFromMemory(nullptr));
    ExpectValues(VARIANT_FALSE, 2.0);
}

// The buffer holds the flag and the rate in the stream form, nothing past them.
TEST_F(SettingsTransferTest, MemoryRoundTrip) {
    SetValues(false, 2.5);
    LONG size = 0;
    ASSERT_EQ(S_OK, m_common->WriteToMemory(nullptr, &size));
    ASSERT_EQ(10, size);
    // Four extra bytes of 0xCD serve as a guard: a write past the reported size would change them
    // and fail the comparison below.
    std::vector<unsigned char> buffer(static_cast<size_t>(size) + 4, 0xCD);
    LONG written = 0;
    ASSERT_EQ(S_OK, m_common->WriteToMemory(buffer.data(), &written));
    EXPECT_EQ(size, written);
    const double rate = 2.5;
    std::vector<unsigned char> expected = {0x00, 0x00};
    expected.resize(10);
    // The rate starts at offset 2, right behind the flag, which is not aligned for a double; hence
    // the byte copy.
    memcpy(&expected[2], &rate, sizeof(rate));
    expected.insert(expected.end(), 4, 0xCD);
    EXPECT_EQ(expected, buffer);

    SetValues(true, 7.0);
    EXPECT_EQ(S_OK, m_common->LoadFromMemory(buffer.data()));
    ExpectValues(VARIANT_FALSE, 2.5);
}

// Export writes XML whatever the extension, so an INI reader finds nothing in the file and
// the import goes through the XML reader.
// A file that cannot be written is a failed export, and what was there stays.
TEST_F(SettingsTransferTest, ExportThatCannotWriteTheFileFails) {
    // The path is made a directory and the second file read-only, two different reasons why
    // opening for writing fails.
    const std::string folder = TempPath("folder.xml");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string readOnly = TempPath("readonly.xml");
    WriteFile(readOnly, "kept");
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_HRESULT_FAILED(Export(folder));
    EXPECT_HRESULT_FAILED(Export(readOnly));
    // Both steps are needed for cleanup: TearDown can delete the file again only once it is
    // writable, and it cannot remove a folder.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(folder.c_str());
    char text[16] = {};
    const HANDLE file = CreateFileA(readOnly.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD read = 0;
    // Reads at most 15 bytes into a zeroed buffer of 16, so the text stays terminated.
    ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
    CloseHandle(file);
    EXPECT_STREQ("kept", text);
}

TEST_F(SettingsTransferTest, ExportToAnIniNameWritesXml) {
    const std::string path = TempPath("export.ini");
    SetValues(false, 2.5);
    ASSERT_EQ(S_OK, Export(path));

    ComPtr<IXMLDOMDocument> document;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IXMLDOMDocument,
                                              reinterpret_cast<void**>(document.GetAddressOf())));
    VARIANT file;
    VariantInit(&file);
    V_VT(&file) = VT_BSTR;
    CBstr widePath = WideText(path);
    // The VARIANT borrows the string that widePath owns. It must not be cleared, or the string
    // would be freed twice.
    V_BSTR(&file) = widePath.Get();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // S_OK is asked for, not mere success, because MSXML answers S_FALSE for a failed load and
    // likewise for a missing node or attribute below.
    ASSERT_EQ(S_OK, document->load(file, &loaded));
    ASSERT_EQ(VARIANT_TRUE, loaded);
    ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(S_OK, document->get_documentElement(&root));
    CBstr rootName;
    root->get_nodeName(rootName.Receive());
    EXPECT_EQ(L"doc", rootName.Text());
    CBstr titleName(L"title");
    VARIANT title;
    VariantInit(&title);
    ASSERT_EQ(S_OK, root->getAttribute(titleName.Get(), &title));
    EXPECT_EQ(std::wstring(kFilterWideName), V_BSTR(&title));
    VariantClear(&title);
    const struct {
        const wchar_t* path;
        std::string text;
    } values[] = {{L"/doc/PARAMETERS/Enable", "0"}, {L"/doc/PARAMETERS/Rate", LocaleNumber(2.5)}};
    for (const auto& value : values) {
        CBstr query(value.path);
        ComPtr<IXMLDOMNode> node;
        ASSERT_EQ(S_OK, document->selectSingleNode(query.Get(), &node)) << value.text;
        CBstr text;
        node->get_text(text.Receive());
        EXPECT_EQ(WideText(value.text).Text(), text.Text());
    }

    // The preset text shows that the call really wrote to the buffer.
    char text[32] = "untouched";
    GetPrivateProfileStringA(kFilterName, "Rate", "", text, sizeof(text), path.c_str());
    EXPECT_STREQ("", text);

    SetValues(true, 1.0);
    EXPECT_EQ(S_OK, Import(path));
    ExpectValues(VARIANT_FALSE, 2.5);
}

// An INI file as a person writes it: other sections, other keys, another key order.
TEST_F(SettingsTransferTest, ImportOfAHandWrittenIniFile) {
    const std::string path = TempPath("hand.ini");
    // The first section holds the same keys with other values (-1 and 9), so reading from the
    // wrong section would show. Rate comes before Enable to prove that key order does not matter.
    WriteFile(path, "[Other Filter]\r\nEnable=-1\r\nRate=9\r\n\r\n"
                    "[QORL Video Dynamic Rate Control Filter]\r\n"
                    "; the slow setting\r\nComment=kept by hand\r\nRate=" +
                        LocaleNumber(0.75) + "\r\nEnable=0\r\n");
    EXPECT_EQ(S_OK, Import(path));
    ExpectValues(VARIANT_FALSE, 0.75);
}

// The probe goes by the content, not the name; element names match in any case, and the
// values' element may sit anywhere in the tree.
TEST_F(SettingsTransferTest, ImportOfAHandWrittenXmlFile) {
    const std::string path = TempPath("hand.cfg");
    // PARAMETERS sits two levels below a root not named doc, the value names differ in case from
    // the exported ones, and an unknown Note element stands among them.
    WriteFile(path, "<?xml version=\"1.0\"?>\n"
                    "<settings>\n"
                    "  <!-- written by hand -->\n"
                    "  <filter name=\"rate control\">\n"
                    "    <PARAMETERS>\n"
                    "      <Note>not a value of the filter</Note>\n"
                    "      <rate>" +
                        LocaleNumber(4.25) +
                        "</rate>\n"
                        "      <ENABLE>0</ENABLE>\n"
                        "    </PARAMETERS>\n"
                        "  </filter>\n"
                        "</settings>\n");
    EXPECT_EQ(S_OK, Import(path));
    ExpectValues(VARIANT_FALSE, 4.25);
}

// A missing file is no XML document, so the INI reader answers, and the settings stay.
TEST_F(SettingsTransferTest, ImportOfAMissingFileAnswersAsTheIniReader) {
    const std::string path = TempPath("missing.xml");
    SetValues(false, 3.0);
    const HRESULT hr = Import(path);
    ExpectValues(VARIANT_FALSE, 3.0);

    HRESULT createResult = S_OK;
    CUnknown* object = CDynRateCtrl::CreateInstance(nullptr, &createResult);
    ASSERT_NE(nullptr, object);
    ComPtr<IUnknown> owner;
    ASSERT_HRESULT_SUCCEEDED(object->NonDelegatingQueryInterface(IID_PPV_ARGS(&owner)));
    CQKPersistenceImpl persistence;
    EXPECT_EQ(persistence.LoadIni(path.c_str(), kFilterName, static_cast<CDynRateCtrl*>(object)),
              hr);
    EXPECT_EQ(E_FAIL, hr);
}

// The committed values are readable texts under the settings key, and a new filter starts
// with them.
TEST_F(SettingsTransferTest, CommitReachesTheNextFilter) {
    SetValues(false, 4.5);
    ASSERT_EQ(S_OK, m_common->CommitSettings());
    const struct {
        const char* name;
        std::string text;
    } values[] = {{"Enable", "0"}, {"Rate", LocaleNumber(4.5)}};
    for (const auto& value : values) {
        char text[64] = {};
        // Set anew on each pass, because RegGetValueA replaces the buffer size with the size of
        // the data.
        DWORD size = sizeof(text);
        DWORD type = REG_NONE;
        ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, kSettingsKeyPath, value.name,
                                              RRF_RT_ANY, &type, text, &size));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(value.text, text);
    }

    ComPtr<IBaseFilter> next = NewRateControlFilter();
    ASSERT_TRUE(next);
    ComPtr<IQMVDynRateCtrl> nextControl;
    ASSERT_HRESULT_SUCCEEDED(next.As(&nextControl));
    ExpectValues(nextControl.Get(), VARIANT_FALSE, 4.5);

    // Moves the first filter away from the saved values, so that 4.5 can only come back from the
    // registry.
    SetValues(true, 8.0);
    EXPECT_EQ(S_OK, m_common->LoadSettings());
    ExpectValues(VARIANT_FALSE, 4.5);
}

// Nothing saved: the load fails and changes nothing; a new filter starts from the defaults.
TEST_F(SettingsTransferTest, LoadWithoutSavedSettingsChangesNothing) {
    SetValues(false, 3.0);
    DeleteSavedSettings();
    EXPECT_EQ(E_FAIL, m_common->LoadSettings());
    ExpectValues(VARIANT_FALSE, 3.0);

    ComPtr<IBaseFilter> next = NewRateControlFilter();
    ASSERT_TRUE(next);
    ComPtr<IQMVDynRateCtrl> nextControl;
    ASSERT_HRESULT_SUCCEEDED(next.As(&nextControl));
    ExpectValues(nextControl.Get(), VARIANT_TRUE, 1.0);
}

// A load that fails leaves the settings as they were, whatever the medium and whatever of it
// failed: the values are stored only when both were read.
TEST_F(SettingsTransferTest, FailedLoadLeavesTheSettingsAsTheyWere) {
    const std::string ini = TempPath("failing.ini");
    const std::string xml = TempPath("failing.xml");
    const std::vector<BYTE> data = PersistStreamData(StreamForm(VARIANT_TRUE, 2.0));
    const auto loadStreamReadable = [&](ULONG readable) {
        const ComPtr<CTestStream> stream =
            CTestStream::Make(data, {readable, CTestStream::Mode::Failing});
        return LoadPersistStream(stream.Get());
    };
    const struct {
        const char* what;
        std::function<HRESULT()> load;
        HRESULT result;
    } cases[] = {
        {"import of a missing file", [&] { return Import(TempPath("missing.ini")); }, E_FAIL},
        {"INI file without the section",
         [&] { return ImportText(ini, "[Other Filter]\r\nEnable=-1\r\nRate=2\r\n"); }, E_FAIL},
        {"INI file with Rate but no Enable",
         [&] { return ImportText(ini, kIniSection + "Rate=2\r\n"); }, E_FAIL},
        {"INI file with Enable but no Rate",
         [&] { return ImportText(ini, kIniSection + "Enable=-1\r\n"); }, E_FAIL},
        {"INI file with a rate that is no number",
         [&] { return ImportText(ini, kIniSection + "Enable=-1\r\nRate=fast\r\n"); },
         DISP_E_TYPEMISMATCH},
        {"INI file with a rate of two decimal marks",
         [&] { return ImportText(ini, kIniSection + "Enable=-1\r\nRate=2,5.0\r\n"); },
         DISP_E_TYPEMISMATCH},
        {"XML file without PARAMETERS",
         [&] { return ImportText(xml, "<doc><Enable>-1</Enable><Rate>2</Rate></doc>"); }, E_FAIL},
        {"XML file with a flag that is no number",
         [&] {
             return ImportText(
                 xml, "<doc><PARAMETERS><Enable>yes</Enable><Rate>2</Rate></PARAMETERS></doc>");
         },
         DISP_E_TYPEMISMATCH},
        {"registry without saved settings", [&] { return m_common->LoadSettings(); }, E_FAIL},
        {"registry with Rate but no Enable",
         [&] {
             SaveRegistryText("Rate", "2");
             return m_common->LoadSettings();
         },
         E_FAIL},
        {"stream that fails at the flag", [&] { return loadStreamReadable(24); }, STG_E_READFAULT},
        {"stream that fails at the rate", [&] { return loadStreamReadable(26); }, STG_E_READFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSavedSettings();
        SetValues(false, 3.0);
        EXPECT_EQ(c.result, c.load());
        ExpectValues(VARIANT_FALSE, 3.0);
    }
}

// Every load stores the flag as the setter does: any non-zero value enables, so a script that
// reads "True" meets a filter that re-times.
TEST_F(SettingsTransferTest, LoadedFlagIsStoredAsTheSetterStoresIt) {
    const std::string ini = TempPath("flag.ini");
    const std::string xml = TempPath("flag.xml");
    const std::string rate = LocaleNumber(2.5);
    const struct {
        const char* medium;
        std::function<HRESULT(short flag)> load;
    } media[] = {
        {"INI file",
         [&](short flag) {
             return ImportText(ini, kIniSection + "Enable=" + std::to_string(flag) +
                                        "\r\nRate=" + rate + "\r\n");
         }},
        {"XML file",
         [&](short flag) {
             return ImportText(xml, "<doc><PARAMETERS><Enable>" + std::to_string(flag) +
                                        "</Enable><Rate>" + rate + "</Rate></PARAMETERS></doc>");
         }},
        {"registry",
         [&](short flag) {
             SaveRegistryText("Enable", std::to_string(flag));
             SaveRegistryText("Rate", rate);
             return m_common->LoadSettings();
         }},
        {"memory",
         [&](short flag) {
             std::vector<BYTE> buffer = StreamForm(flag, 2.5);
             return m_common->LoadFromMemory(buffer.data());
         }},
        {"stream",
         [&](short flag) {
             return LoadPersistStream(
                 StreamWithBytes(PersistStreamData(StreamForm(flag, 2.5))).Get());
         }},
    };
    const struct {
        short loaded;
        VARIANT_BOOL stored;
        LONGLONG adjustedDuration; // of 1000 units at the stored flag and rate 2.5
    } flags[] = {{1, VARIANT_TRUE, 400},
                 {7, VARIANT_TRUE, 400},
                 {-1, VARIANT_TRUE, 400},
                 {0, VARIANT_FALSE, 1000}};
    for (const auto& medium : media) {
        for (const auto& flag : flags) {
            SCOPED_TRACE(std::string(medium.medium) + ", flag " + std::to_string(flag.loaded));
            SetValues(flag.stored == VARIANT_FALSE, 1.0);
            ASSERT_EQ(S_OK, medium.load(flag.loaded));
            ExpectValues(flag.stored, 2.5);
            LONGLONG duration = 1000;
            ASSERT_EQ(S_OK, m_control->GetAdjustedDuration(&duration));
            EXPECT_EQ(flag.adjustedDuration, duration);
        }
    }
}

// These tests run in the test program's own run and once more in a process started with a
// German user locale (tests/CMakeLists.txt), which asks for it through QMV_TEST_USER_LOCALE;
// the fixture checks that the process has the locale it was asked for.
class SettingsAcrossLocalesTest : public SettingsTransferTest {
protected:
    void SetUp() override {
        char wanted[LOCALE_NAME_MAX_LENGTH] = {};
        if (GetEnvironmentVariableA("QMV_TEST_USER_LOCALE", wanted, sizeof(wanted)) != 0) {
            wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
            ASSERT_NE(0, GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH));
            ASSERT_EQ(std::string(wanted), NarrowText(name));
        }
        SettingsTransferTest::SetUp();
    }
};

// Settings written by a user whose numbers have the other decimal mark ("2,5" where this
// user writes "2.5", or the other way round) load with the rate they were written with, on
// every text medium; a file or a profile keeps its meaning when it moves.
TEST_F(SettingsAcrossLocalesTest, RateWrittenWithEitherDecimalMarkLoadsAsWritten) {
    const std::string ini = TempPath("locale.ini");
    const std::string xml = TempPath("locale.xml");
    const auto textBetween = [](const std::string& text, const std::string& open,
                                const std::string& close) {
        const size_t start = text.find(open);
        const size_t end = text.find(close);
        if (start == std::string::npos || end == std::string::npos || end < start) {
            return std::string();
        }
        return text.substr(start + open.size(), end - start - open.size());
    };
    const struct {
        const char* medium;
        std::function<HRESULT()> save;
        std::function<std::string()> savedRate;
        std::function<HRESULT()> load;
    } media[] = {
        {"XML file", [&] { return Export(xml); },
         [&] { return textBetween(ReadFileText(xml), "<Rate>", "</Rate>"); },
         [&] { return Import(xml); }},
        {"INI file",
         [&] { return CQKPersistenceImpl().SaveIni(ini.c_str(), kFilterName, SettingsOwner()); },
         [&] {
             char text[64] = {};
             GetPrivateProfileStringA(kFilterName, "Rate", "", text, sizeof(text), ini.c_str());
             return std::string(text);
         },
         [&] { return Import(ini); }},
        {"registry", [&] { return m_common->CommitSettings(); },
         [&] { return SavedRegistryText("Rate"); }, [&] { return m_common->LoadSettings(); }},
    };
    const std::wstring ownMark = UserDecimalMark();
    const std::wstring otherMark = OtherDecimalMark();
    for (const auto& medium : media) {
        for (const std::wstring& writerMark : {otherMark, ownMark}) {
            SCOPED_TRACE(std::string(medium.medium) + " written with '" + NarrowText(writerMark) +
                         "' read with '" + NarrowText(ownMark) + "'");
            SetValues(false, 2.5);
            {
                const CUserNumberSymbols writer(writerMark.c_str(),
                                                writerMark == L"." ? L"," : L".");
                ASSERT_TRUE(writer.Applied());
                ASSERT_EQ(S_OK, medium.save());
            }
            ASSERT_EQ(UserDecimalMark(), ownMark);
            EXPECT_EQ("2" + NarrowText(writerMark) + "5", medium.savedRate());
            SetValues(true, 1.0);
            EXPECT_EQ(S_OK, medium.load());
            ExpectValues(VARIANT_FALSE, 2.5);
        }
    }
}

} // namespace
