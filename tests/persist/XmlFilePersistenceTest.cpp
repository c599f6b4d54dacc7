/*
 * Checks the XML back end from both sides: saved files are opened again with MSXML directly, and
 * hand-written documents are given to the loader. Whole settings go through SaveXml and LoadXml;
 * single values go through a held back end, which either reads or writes and saves its document
 * when it is released. Enable is loaded before Rate and the first failure ends the load, so the
 * expected owner shows how far it came: values already read are kept and the rest have their
 * defaults. CLoadedDocument creates a COM object, so COM has to be initialised on the thread that
 * runs these tests.
 */
#include <msxml.h>
#include <gtest/gtest.h>

#include <cstring>

#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"
#include "persist/XmlFilePersistence.h"

using Microsoft::WRL::ComPtr;

namespace {

const char kTitle[] = "QORL Video Dynamic Rate Control Filter";

// The saved file as MSXML reads it.
class CLoadedDocument {
public:
    explicit CLoadedDocument(const std::string& path) {
        // When the object cannot be created, m_loaded stays false and m_document stays empty.
        if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IXMLDOMDocument,
                                    reinterpret_cast<void**>(m_document.GetAddressOf())))) {
            return;
        }
        VARIANT file;
        VariantInit(&file);
        V_VT(&file) = VT_BSTR;
        // Each char is widened by itself, which suits ASCII paths. The string then belongs to the
        // VARIANT, and VariantClear frees it.
        V_BSTR(&file) = SysAllocString(std::wstring(path.begin(), path.end()).c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        // MSXML answers S_FALSE for a document it could not load, which SUCCEEDED lets through, so
        // the flag has to be checked as well.
        m_loaded = SUCCEEDED(m_document->load(file, &ok)) && ok == VARIANT_TRUE;
        VariantClear(&file);
    }

    // To be checked before Text or ChildNames, because both use m_document without testing it.
    bool Loaded() const { return m_loaded; }

    // Text of the node the XPath names; "<none>" when there is no such node.
    std::string Text(const wchar_t* path) const {
        ComPtr<IXMLDOMNode> node;
        BSTR query = SysAllocString(path);
        const HRESULT hr = m_document->selectSingleNode(query, &node);
        SysFreeString(query);
        // A query without a match gives S_FALSE and no node, which is why the result is compared
        // with S_OK and not tested with SUCCEEDED.
        if (hr != S_OK || node == nullptr) {
            return "<none>";
        }
        BSTR text = nullptr;
        node->get_text(&text);
        const std::wstring wide(text, SysStringLen(text));
        SysFreeString(text);
        return std::string(wide.begin(), wide.end());
    }

    // Names of the children of the node the XPath names, in document order.
    std::string ChildNames(const wchar_t* path) const {
        ComPtr<IXMLDOMNode> node;
        BSTR query = SysAllocString(path);
        m_document->selectSingleNode(query, &node);
        SysFreeString(query);
        std::string names;
        ComPtr<IXMLDOMNodeList> children;
        LONG count = 0;
        if (node == nullptr || FAILED(node->get_childNodes(&children)) ||
            FAILED(children->get_length(&count))) {
            return "<none>";
        }
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> child;
            BSTR name = nullptr;
            children->get_item(i, &child);
            child->get_nodeName(&name);
            // Names are joined by single spaces, as in "Enable Rate". Text between the elements
            // would appear as "#text", so a comparison with the whole string also shows stray
            // content.
            names += (names.empty() ? "" : " ") + std::string(name, name + SysStringLen(name));
            SysFreeString(name);
        }
        return names;
    }

private:
    ComPtr<IXMLDOMDocument> m_document;
    bool m_loaded = false;
};

// An XML back end held for the length of a test, as an archive would hold it.
class CHeldXmlBackEnd {
public:
    explicit CHeldXmlBackEnd(const CTempFile& file)
        : m_backEnd(new CQKXMLFilePersistence(file.Path().c_str(), kTitle)) {
        m_backEnd->AddRef();
    }
    ~CHeldXmlBackEnd() { Release(); }
    IQKPersistence* operator->() const { return m_backEnd; }
    // Ends the back end now; a writing one saves its document.
    void Release() {
        // The pointer is cleared after the release, so the destructor does not give the same
        // reference back twice when a test has ended the back end early.
        if (m_backEnd != nullptr) {
            m_backEnd->Release();
            m_backEnd = nullptr;
        }
    }

private:
    IQKPersistence* m_backEnd;
};

// The title is 'x' while the loads pass kTitle, and they still succeed: the title is not compared
// when reading. The parameters go directly under the root, so a caller supplies the PARAMETERS
// element itself or leaves it out on purpose.
std::string Document(const std::string& parameters) {
    return "<?xml version='1.0'?>\n<doc title='x'>" + parameters + "</doc>\n";
}

} // namespace

TEST(XmlFilePersistence, SavedDocumentHasTheTitleAndOneElementPerValue) {
    CTempFile file("save.xml");
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 2.5);
    ASSERT_EQ(persistence.SaveXml(file.Path().c_str(), kTitle, &owner), S_OK);
    CLoadedDocument saved(file.Path());
    ASSERT_TRUE(saved.Loaded());
    EXPECT_EQ(saved.Text(L"/doc/@title"), kTitle);
    // ChildNames lists the whole level, so this also shows that nothing else was written beside
    // PARAMETERS.
    EXPECT_EQ(saved.ChildNames(L"/doc"), "PARAMETERS");
    EXPECT_EQ(saved.ChildNames(L"/doc/PARAMETERS"), "Enable Rate");
    EXPECT_EQ(saved.Text(L"/doc/PARAMETERS/Enable"), "-1");
    EXPECT_EQ(saved.Text(L"/doc/PARAMETERS/Rate"), "2.5");

    CTestSettingsOwner loaded(0, 7.0);
    ASSERT_EQ(persistence.LoadXml(file.Path().c_str(), kTitle, &loaded), S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 2.5);
}

// Quotes, ampersands and angle brackets in the title neither break the document nor change
// its structure.
TEST(XmlFilePersistence, TitleIsEscapedForTheAttribute) {
    // Each title would do its own damage if written as it is: a bare ampersand breaks the
    // document, a quote of either kind can end the attribute, and "x' y='z" would close a
    // single-quoted title and add an attribute named y.
    const char* titles[] = {"Tom's & Jerry's", "a\"b", "<PARAMETERS/>", "x' y='z"};
    for (const char* title : titles) {
        CTempFile file("title.xml");
        CQKPersistenceImpl persistence;
        CTestSettingsOwner owner(VARIANT_FALSE, 0.5);
        ASSERT_EQ(persistence.SaveXml(file.Path().c_str(), title, &owner), S_OK) << title;
        CLoadedDocument saved(file.Path());
        ASSERT_TRUE(saved.Loaded()) << title;
        // MSXML undoes the escaping, so the title has to come back character for character.
        EXPECT_EQ(saved.Text(L"/doc/@title"), title);
        EXPECT_EQ(saved.Text(L"/doc/@y"), "<none>") << title;
        EXPECT_EQ(saved.ChildNames(L"/doc"), "PARAMETERS") << title;
        EXPECT_EQ(saved.Text(L"/doc/PARAMETERS/Rate"), "0.5") << title;
    }
}

// A title that no attribute can hold fails the first value and writes no file.
TEST(XmlFilePersistence, TitleThatCannotBeWrittenFailsTheFirstValue) {
    CTempFile file("badtitle.xml");
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 1.0);
    // Character 7 is not allowed in XML 1.0, not even as a character reference, so escaping cannot
    // help.
    EXPECT_EQ(persistence.SaveXml(file.Path().c_str(), "bell\x07", &owner), E_FAIL);
    // No attributes means that no file is there, neither an empty nor a partly written one.
    EXPECT_EQ(GetFileAttributesA(file.Path().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(XmlFilePersistence, HandWrittenDocumentsLoad) {
    // Element names match in any case and order, PARAMETERS is found at any depth and under any
    // root, and an empty element is passed over for a later one of the same name. Values outside
    // PARAMETERS are not found, however. When Enable fails with 32768, which is one more than a
    // SHORT holds, the valid Rate of 2 is not loaded either.
    const struct {
        const char* what;
        std::string text;
        HRESULT result;
        VARIANT_BOOL enable;
        double rate;
    } cases[] = {
        {"names in other case, other order, extra elements",
         Document("<PARAMETERS><rate>0.5</rate><Other>1</Other><ENABLE>0</ENABLE></PARAMETERS>"),
         S_OK, 0, 0.5},
        {"PARAMETERS deeper in the tree",
         Document("<a><b><PARAMETERS><Enable>0</Enable><Rate>3</Rate></PARAMETERS></b></a>"), S_OK,
         0, 3.0},
        {"empty element before a filled one",
         Document("<PARAMETERS><Enable>0</Enable><Rate></Rate><Rate>2</Rate></PARAMETERS>"), S_OK,
         0, 2.0},
        {"another root, no title",
         "<settings><PARAMETERS><Enable>0</Enable><Rate>4</Rate>"
         "</PARAMETERS></settings>",
         S_OK, 0, 4.0},
        {"no PARAMETERS element", Document("<Enable>0</Enable><Rate>2</Rate>"), E_FAIL,
         VARIANT_TRUE, 1.0},
        {"rate missing", Document("<PARAMETERS><Enable>0</Enable></PARAMETERS>"), E_FAIL, 0, 1.0},
        {"rate that is no number",
         Document("<PARAMETERS><Enable>0</Enable><Rate>NaN</Rate></PARAMETERS>"),
         DISP_E_TYPEMISMATCH, 0, 1.0},
        {"enable beyond 16 bits",
         Document("<PARAMETERS><Enable>32768</Enable><Rate>2</Rate></PARAMETERS>"), DISP_E_OVERFLOW,
         VARIANT_TRUE, 1.0},
        {"not well-formed", "<doc><PARAMETERS><Enable>0</Enable>", E_FAIL, VARIANT_TRUE, 1.0},
    };
    for (const auto& c : cases) {
        CTempFile file("hand.xml");
        ASSERT_TRUE(file.WriteAll(c.text));
        CQKPersistenceImpl persistence;
        // Neither 1 nor 9.0 is a stored or a default value here, so a field that the load never
        // touched would be noticed.
        CTestSettingsOwner owner(1, 9.0);
        EXPECT_EQ(persistence.LoadXml(file.Path().c_str(), kTitle, &owner), c.result) << c.what;
        EXPECT_EQ(owner.Enable, c.enable) << c.what;
        EXPECT_EQ(owner.Rate, c.rate) << c.what;
    }
}

// A document type can expand entities without bound, so a document that has one is refused;
// a long list of other children is walked once, and a value's text has a bound.
TEST(XmlFilePersistence, DocumentsThatCostMoreThanTheirSizeAreRefused) {
    std::string manyChildren;
    for (int i = 0; i < 20000; ++i) {
        manyChildren += "<Other>1</Other>";
    }
    // Harmless in itself, as it stands for a single "2": the document is refused for having a
    // document type, whatever the entity would grow to.
    const std::string entity = "<!DOCTYPE doc [<!ENTITY two \"2\">]>\n";
    // Enable tells when each refusal happens. With a document type the whole document is turned
    // down, so even the plain Enable of 0 is not read and the default -1 remains. With the
    // overlong Rate the document was accepted, and the 0 had been read before the overflow.
    const struct {
        const char* what;
        std::string text;
        HRESULT result;
        VARIANT_BOOL enable;
        double rate;
    } cases[] = {
        {"many children before the values",
         Document("<PARAMETERS>" + manyChildren + "<Enable>0</Enable><Rate>2</Rate></PARAMETERS>"),
         S_OK, 0, 2.0},
        {"document type with an entity",
         "<?xml version='1.0'?>\n" + entity +
             "<doc><PARAMETERS><Enable>0</Enable><Rate>&two;</Rate></PARAMETERS></doc>",
         E_FAIL, VARIANT_TRUE, 1.0},
        {"value text beyond the bound",
         Document("<PARAMETERS><Enable>0</Enable><Rate>" + std::string(100000, '1') +
                  "</Rate></PARAMETERS>"),
         DISP_E_OVERFLOW, 0, 1.0},
    };
    for (const auto& c : cases) {
        CTempFile file("cost.xml");
        ASSERT_TRUE(file.WriteAll(c.text));
        CQKPersistenceImpl persistence;
        CTestSettingsOwner owner(1, 9.0);
        EXPECT_EQ(persistence.LoadXml(file.Path().c_str(), kTitle, &owner), c.result) << c.what;
        EXPECT_EQ(owner.Enable, c.enable) << c.what;
        EXPECT_EQ(owner.Rate, c.rate) << c.what;
    }
}

TEST(XmlFilePersistence, MissingFileFailsAtTheFirstValueAndIsNotCreated) {
    CTempFile file("missing.xml");
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(1, 9.0);
    EXPECT_EQ(persistence.LoadXml(file.Path().c_str(), kTitle, &owner), E_FAIL);
    EXPECT_EQ(owner.Enable, VARIANT_TRUE);
    EXPECT_EQ(owner.Rate, 1.0);
    // A load leaves no file behind, unlike the registry back end, where loading creates the
    // missing key.
    EXPECT_EQ(GetFileAttributesA(file.Path().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(XmlFilePersistence, BinaryValuesTravelAsBase64) {
    std::vector<BYTE> block(100);
    for (size_t i = 0; i < block.size(); ++i) {
        // The factor 7 is odd, so the 100 bytes are all different modulo 256 and a lost or swapped
        // byte cannot go unnoticed.
        block[i] = static_cast<BYTE>(i * 7 + 3);
    }
    CTempFile file("binary.xml");
    {
        // The inner scope matters: the document is written when the holder releases the back end,
        // so the file can be read only after it.
        CHeldXmlBackEnd backEnd(file);
        ASSERT_EQ(backEnd->Write(block.data(), 100, "Block", PERSIST_BINARY, VT_EMPTY), S_OK);
    }
    const std::vector<BYTE> bytes = file.ReadAll();
    const std::string saved(bytes.begin(), bytes.end());
    // Skips the seven characters of "<Block>" to reach the first character of the text.
    const size_t start = saved.find("<Block>") + 7;
    const std::string text = saved.substr(start, saved.find("</Block>") - start);
    // 100 bytes make 34 groups of four characters, the last one padded, which is 136. One line
    // break after the first 72 characters brings the text to 137, with 64 characters on the second
    // line.
    EXPECT_EQ(text.size(), 137u);
    EXPECT_EQ(text.find_first_of("\r\n"), 72u);

    CHeldXmlBackEnd backEnd(file);
    std::vector<BYTE> read(100);
    ASSERT_EQ(backEnd->Read(read.data(), 100, "Block", PERSIST_BINARY, VT_EMPTY), S_OK);
    EXPECT_EQ(read, block);
    // More bytes than the caller's area: refused, area untouched.
    std::vector<BYTE> small(99, 0xEE);
    EXPECT_EQ(backEnd->Read(small.data(), 99, "Block", PERSIST_BINARY, VT_EMPTY), E_FAIL);
    EXPECT_EQ(small, std::vector<BYTE>(99, 0xEE));
    // Fewer: only the decoded bytes are written.
    std::vector<BYTE> large(102, 0xEE);
    ASSERT_EQ(backEnd->Read(large.data(), 102, "Block", PERSIST_BINARY, VT_EMPTY), S_OK);
    EXPECT_EQ(std::vector<BYTE>(large.begin(), large.begin() + 100), block);
    EXPECT_EQ(large[100], 0xEE);
}

TEST(XmlFilePersistence, StringsAreReadIntoTheCallersBufferOnlyWhenTheyFit) {
    CTempFile file("strings.xml");
    ASSERT_TRUE(file.WriteAll(Document("<PARAMETERS><Name>abc</Name><Empty/></PARAMETERS>")));
    CHeldXmlBackEnd backEnd(file);
    char area[8];
    memset(area, 'x', sizeof(area));
    // Three characters and a terminator need four bytes, so a size of 3 fails and a size of 4 just
    // fits. The filler on both sides of the buffer has to stay as well.
    EXPECT_EQ(backEnd->Read(area + 2, 3, "Name", PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_EQ(std::string(area, sizeof(area)), std::string(8, 'x'));
    ASSERT_EQ(backEnd->Read(area + 2, 4, "Name", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(area + 2, "abc");
    // One byte is enough for an empty string, since just the terminator is stored. An element
    // without text is a valid string, though it does not count as a scalar.
    ASSERT_EQ(backEnd->Read(area, 1, "Empty", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(area, "");
    // For a kind of 5 the answer depends on the text of the element: Name has one and gives S_OK,
    // Empty has none and gives E_FAIL.
    EXPECT_EQ(backEnd->Read(area, 8, "Name", static_cast<PersistKind>(5), VT_EMPTY), S_OK);
    EXPECT_EQ(backEnd->Read(area, 8, "Empty", static_cast<PersistKind>(5), VT_EMPTY), E_FAIL);
}

TEST(XmlFilePersistence, BackEndNeverMixesReadingAndWriting) {
    CTempFile file("modes.xml");
    ASSERT_TRUE(file.WriteAll(Document("<PARAMETERS><Enable>0</Enable></PARAMETERS>")));
    const SHORT enable = 0;
    SHORT read = 5;
    {
        // The first successful call settles the direction. After a Read the back end refuses to
        // write, so a document opened for loading is not changed by it.
        CHeldXmlBackEnd reading(file);
        ASSERT_EQ(reading->Read(&read, 2, "Enable", PERSIST_VALUE, VT_I2), S_OK);
        EXPECT_EQ(reading->Write(&enable, 2, "Enable", PERSIST_VALUE, VT_I2), E_FAIL);
    }
    // Declared after the file and therefore destroyed before it, so the document is saved while
    // the CTempFile is still in scope.
    CHeldXmlBackEnd writing(file);
    ASSERT_EQ(writing->Write(&enable, 2, "Enable", PERSIST_VALUE, VT_I2), S_OK);
    // The file on disk does contain an Enable element, yet a writing back end does not go back to
    // it.
    EXPECT_EQ(writing->Read(&read, 2, "Enable", PERSIST_VALUE, VT_I2), E_FAIL);
    // A kind of 5 is refused when writing, although reading an element with text succeeds for it.
    EXPECT_EQ(writing->Write(&enable, 2, "Other", static_cast<PersistKind>(5), VT_I2), E_FAIL);
}

TEST(XmlFilePersistence, SaveCreatesTheFoldersOfThePath) {
    // CTempFile supplies only the path here: nothing is written to it, so the name is free to
    // become a folder.
    CTempFile base("folders");
    const std::string first = base.Path();
    const std::string second = first + "\\inner";
    const std::string path = first + "/inner/rate.xml"; // slashes count as backslashes
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 1.0);
    EXPECT_EQ(persistence.SaveXml(path.c_str(), kTitle, &owner), S_OK);
    // Opened through a path with backslashes only, which shows that the mixed path of the save led
    // to the same place.
    EXPECT_TRUE(CLoadedDocument(second + "\\rate.xml").Loaded());
    // The order is from the inside out, because RemoveDirectoryA removes only empty folders.
    DeleteFileA((second + "\\rate.xml").c_str());
    RemoveDirectoryA(second.c_str());
    RemoveDirectoryA(first.c_str());
}

// A document that cannot be written is a failed save, and a file already there stays as it
// was. The owner's own failure comes first.
TEST(XmlFilePersistence, SaveThatCannotWriteTheFileAnswersTheFailure) {
    // Compared with the read-only file at the end, to show that the failed saves neither emptied
    // nor replaced it.
    const std::string kept = "kept as it was";
    CTempFile blocker("blocker");
    ASSERT_TRUE(blocker.WriteAll("a file where a folder would have to be"));
    CTempFile folder("folder.xml");
    ASSERT_TRUE(CreateDirectoryA(folder.Path().c_str(), nullptr));
    CTempFile readOnly("readonly.xml");
    ASSERT_TRUE(readOnly.WriteAll(kept));
    ASSERT_TRUE(SetFileAttributesA(readOnly.Path().c_str(), FILE_ATTRIBUTE_READONLY));
    // Four ways for a path to be unusable: its parent is a file, it is itself a folder, the file
    // may not be written, or the name holds characters that Windows does not allow in file names.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"below a file", blocker.Path() + "\\rate.xml"},
                 {"an existing folder", folder.Path()},
                 {"a read-only file", readOnly.Path()},
                 {"a name the file system refuses", blocker.Path() + "?<>.xml"}};
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 1.0);
    // Fails without handing a value to the archive, with a code of its own that can be told from a
    // failure to write the file.
    CCallbackOwner failing([](CQKArchive*) { return E_ABORT; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only failure as such is asked for, since the code may differ from one kind of path to
        // the next.
        EXPECT_HRESULT_FAILED(persistence.SaveXml(c.path.c_str(), kTitle, &owner));
        // The path is just as unusable here, but the owner's E_ABORT has to come through and not
        // be covered by the error of writing the file.
        EXPECT_EQ(persistence.SaveXml(c.path.c_str(), kTitle, &failing), E_ABORT);
    }
    EXPECT_EQ(GetFileAttributesA(cases[0].path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(folder.Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    const std::vector<BYTE> readOnlyBytes = readOnly.ReadAll();
    EXPECT_EQ(std::string(readOnlyBytes.begin(), readOnlyBytes.end()), kept);
    // Windows does not delete a file that is read-only, so the attribute has to be taken off
    // before clean-up.
    SetFileAttributesA(readOnly.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(folder.Path().c_str());
}

TEST(XmlFilePersistence, IsXmlFileTellsXmlFromIni) {
    CTempFile xml("probe.xml");
    CTempFile ini("probe.ini");
    CTempFile missing("probe.none");
    // A root without any parameters is enough to count as XML: the probe looks at the kind of file
    // and not at whether settings could be loaded from it.
    ASSERT_TRUE(xml.WriteAll(Document("")));
    ASSERT_TRUE(ini.WriteAll("[Section]\r\nEnable=-1\r\n"));
    EXPECT_TRUE(CQKXMLFilePersistence::IsXmlFile(xml.Path().c_str()));
    EXPECT_FALSE(CQKXMLFilePersistence::IsXmlFile(ini.Path().c_str()));
    // A path without a file and a null path both answer false, so a caller need not check for
    // either beforehand.
    EXPECT_FALSE(CQKXMLFilePersistence::IsXmlFile(missing.Path().c_str()));
    EXPECT_FALSE(CQKXMLFilePersistence::IsXmlFile(nullptr));
}
