#include <windows.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "common/MakerInfo.h"
#include "pages/HelpLookup.h"
#include "support/PageTestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const FilterName = "QORL Video Dynamic Rate Control Filter";
const std::string OnlineFolder = std::string(QMV_ONLINE_HELP_BASE) + "v22/multimedia/filters/";
const std::string ThisFilterOnline = OnlineFolder + "QORL-Video-Dynamic-Rate-Control-Filter.html";
const std::string Page = "Filters\\QORLVideoDynamicRateControlFilter.htm";
const std::string UiPage = "Filters\\QORLVideoDynamicRateControlFilter_UI.htm";
const std::string CompiledTopic = "qkfilters.chm::/Filters/QORLVideoDynamicRateControlFilter.htm";

// A null module handle means the running program, so this is the folder of the test executable,
// with a trailing backslash.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path().string() + "\\";
}

void CreateEmptyFile(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    // The tests depend on the file being there, not on the newline it holds.
    std::ofstream(path).put('\n');
}

// Real help folders in the prefix and the registered help path; both gone afterwards.
class HelpLookupTest : public testing::Test {
protected:
    void SetUp() override {
        // A help path left in the registry would change which folders are searched.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, HelpPathKeyName);
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        m_root = std::string(temp) + "qmvhelp";
        ResetFolders();
    }

    void ResetFolders() {
        // Also runs before each table case, so that files of one case cannot be found by the next.
        fs::remove_all(m_root);
        fs::create_directories(Folder("A"));
        fs::create_directories(Folder("B"));
    }

    void TearDown() override {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, HelpPathKeyName);
        fs::remove_all(m_root);
    }

    // A folder of the test without a trailing backslash.
    std::string Folder(const char* name) const { return m_root + "\\" + name; }

    // A text with every "@" standing for the test's root folder and a backslash.
    std::string Expand(const std::string& pattern) const {
        // With the root C:\Temp\qmvhelp, "@A;@B" becomes "C:\Temp\qmvhelp\A;C:\Temp\qmvhelp\B".
        std::string expanded;
        for (const char c : pattern) {
            expanded += c == '@' ? m_root + "\\" : std::string(1, c);
        }
        return expanded;
    }

    void RegisterHelpPath(const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, HelpPathKeyName, 0, nullptr, 0,
                                                 KEY_WRITE, nullptr, &key, nullptr));
        // The size of a REG_SZ value counts the terminating null, hence the one byte more.
        RegSetValueExA(key, HelpPathValueName, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

    // Looks up with the shell refusing the online address; no message box may show.
    int LookUpOffline(RecordingShellSeam& seam, const std::string& name = FilterName) {
        int result = 1;
        const auto boxes = CloseMessageBoxesDuring([&] { result = LookUpHelp(name); });
        EXPECT_TRUE(boxes.empty());
        // The online address is tried before any local file, so a lookup that recorded no document
        // went wrong.
        EXPECT_FALSE(seam.documents.empty());
        return result;
    }

    std::string m_root;
};

TEST_F(HelpLookupTest, OpensTheOnlinePageFirst) {
    RecordingShellSeam seam(true);
    EXPECT_EQ(HELP_OPENED, LookUpHelp(FilterName));
    EXPECT_EQ(std::vector<std::string>{ThisFilterOnline}, seam.documents);
    EXPECT_TRUE(seam.helpTopics.empty());
}

TEST_F(HelpLookupTest, OnlineTopicOfOtherNames) {
    struct Case {
        const char* name;
        const char* topic;
    };
    // Third case, step by step: spaces and the dot become hyphens, round brackets and the hyphen
    // are dropped, and square brackets turn round, so "A (b) c-d.e [f]" gives "A-b-cd-e-(f)". In
    // the last case the characters not allowed in file names vanish without a hyphen.
    const Case cases[] = {
        // The maker's table files these under other names, whatever the case.
        {"QORL Video Frame Grabber", "QORL-Frame-Grabber"},
        {"qorl video frame grabber", "QORL-Frame-Grabber"},
        {"A (b) c-d.e [f]", "A-b-cd-e-(f)"},
        {"x\\/:*?<>|\"y", "xy"},
    };
    for (const Case& c : cases) {
        // A new seam for each case starts with empty lists, so the comparison sees one address.
        RecordingShellSeam seam(true);
        LookUpHelp(c.name);
        EXPECT_EQ(std::vector<std::string>{OnlineFolder + c.topic + ".html"}, seam.documents)
            << c.name;
    }
}

TEST_F(HelpLookupTest, NameOfMoreThan260CharactersIsRefused) {
    RecordingShellSeam seam(true);
    // The limit is inclusive: 261 characters are refused before the shell is asked, 260 still
    // open.
    EXPECT_EQ(HELP_NAME_TOO_LONG, LookUpHelp(std::string(261, 'q')));
    EXPECT_TRUE(seam.documents.empty());
    EXPECT_EQ(HELP_OPENED, LookUpHelp(std::string(260, 'q')));
}

TEST_F(HelpLookupTest, WithoutTheHelpKeyNothingMoreIsTried) {
    RecordingShellSeam seam(false);
    EXPECT_EQ(HELP_PATH_NOT_REGISTERED, LookUpOffline(seam));
    EXPECT_EQ(std::vector<std::string>{ThisFilterOnline}, seam.documents);
    EXPECT_TRUE(seam.helpTopics.empty());
}

TEST_F(HelpLookupTest, CompiledHelpInTheSecondOfTwoFolders) {
    // The trailing ";" adds no folder; neither entry ends in a backslash.
    RegisterHelpPath(Folder("A") + ";" + Folder("B") + ";");
    // Folder A exists but stays empty, so the search has to move on to B.
    CreateEmptyFile(Folder("B") + "\\qkfilters.chm");
    RecordingShellSeam seam(false);
    EXPECT_EQ(HELP_OPENED, LookUpOffline(seam));
    EXPECT_EQ(std::vector<std::string>{Folder("B") + "\\" + CompiledTopic}, seam.helpTopics);
    EXPECT_EQ(std::vector<std::string>{ThisFilterOnline}, seam.documents);
}

TEST_F(HelpLookupTest, FoldersAreSearchedInOrderAndEachForItsThreeFiles) {
    struct Case {
        const char* helpPath;
        std::vector<std::string> files;
        std::string opened;       // "" when the compiled help opens
        std::string compiledHelp; // "" when a page opens
    };
    // The first case shows that folder order outranks the kind of file: the UI page in A wins over
    // the compiled help in B. The next two give the order inside one folder: compiled help, then
    // the page, then the UI page.
    const Case cases[] = {
        {"@A;@B", {"@A\\" + UiPage, "@B\\qkfilters.chm"}, "@A\\" + UiPage, ""},
        {"@A;@B", {"@A\\" + Page, "@A\\" + UiPage}, "@A\\" + Page, ""},
        {"@A;@B", {"@A\\" + Page, "@A\\qkfilters.chm"}, "", "@A\\" + CompiledTopic},
        // Entries that end in a backslash get no second one.
        {"@A\\;@B\\", {"@B\\" + Page}, "@B\\" + Page, ""},
    };
    for (const Case& c : cases) {
        ResetFolders();
        RegisterHelpPath(Expand(c.helpPath));
        for (const std::string& file : c.files) {
            CreateEmptyFile(Expand(file));
        }
        RecordingShellSeam seam(false);
        // The seam refuses the local page as well, yet HELP_OPENED is expected: once a local file
        // is found, the shell's answer does not change the result.
        EXPECT_EQ(HELP_OPENED, LookUpOffline(seam)) << c.helpPath;
        std::vector<std::string> documents = {ThisFilterOnline};
        std::vector<std::string> topics;
        // Compiled help arrives through ShowHtmlHelpTopic and a page through OpenDocument, so each
        // case adds to just one of the two lists.
        if (c.opened.empty()) {
            topics.push_back(Expand(c.compiledHelp));
        } else {
            documents.push_back(Expand(c.opened));
        }
        EXPECT_EQ(documents, seam.documents) << c.helpPath;
        EXPECT_EQ(topics, seam.helpTopics) << c.helpPath;
    }
}

TEST_F(HelpLookupTest, FallsBackToThePageNextToTheModule) {
    // The registered folder is there but holds no help file, which is what sends the search on to
    // the program's folder.
    RegisterHelpPath(Folder("A"));
    const std::string page = ProgramFolder() + UiPage;
    CreateEmptyFile(page);
    RecordingShellSeam seam(false);
    const int result = LookUpOffline(seam);
    // This folder lies outside m_root, so TearDown would leave it behind, and later tests would
    // find the page in it.
    fs::remove_all(ProgramFolder() + "Filters");
    EXPECT_EQ(HELP_OPENED, result);
    EXPECT_EQ((std::vector<std::string>{ThisFilterOnline, page}), seam.documents);
}

TEST_F(HelpLookupTest, NothingFoundListsTheMissingFiles) {
    RegisterHelpPath(Folder("A") + ";" + Folder("B"));
    RecordingShellSeam seam(false);
    int result = 1;
    // A box is expected here, so LookUpOffline, which demands none, cannot be used.
    const auto boxes = CloseMessageBoxesDuring([&] { result = LookUpHelp(FilterName); });
    EXPECT_EQ(HELP_NOT_FOUND, result);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_FALSE(boxes[0].owned);
    EXPECT_EQ(std::vector<std::string>{"OK"}, boxes[0].buttons);
    EXPECT_EQ(FilterName, boxes[0].caption);
    // The message names the compiled help last, although the search looks for it first in each
    // folder.
    EXPECT_EQ("The following help files were not found in the help path(s): \n\n- ...\\" + Page +
                  "\n- ...\\" + UiPage + "\n- ...\\qkfilters.chm\n",
              boxes[0].text);
}

} // namespace
