// The README's graph example, compiled here; the README quotes the file word for word.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../examples/UseInYourGraph.cpp"
#include "common/Guids.h"
#include "dynratemodule/DynRateModule.h"
#include "module/ModuleServer.h"
#include "support/ChildProcess.h"
#include "support/TestMedia.h"

EXTERN_C const CLSID CLSID_NullRenderer;

namespace {

std::string ReadText(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The filter's class offered to COM in this process, as registering the module would.
class FilterClassRegistration {
public:
    FilterClassRegistration() {
        ComPtr<IUnknown> factory;
        if (SUCCEEDED(GetModuleClassObject(kDynRateModule, CLSID_QMVDynRateCtrl, IID_IUnknown,
                                           reinterpret_cast<void**>(factory.GetAddressOf())))) {
            m_hr = CoRegisterClassObject(CLSID_QMVDynRateCtrl, factory.Get(), CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &m_cookie);
        }
    }
    ~FilterClassRegistration() {
        if (SUCCEEDED(m_hr)) {
            CoRevokeClassObject(m_cookie);
        }
    }
    FilterClassRegistration(const FilterClassRegistration&) = delete;
    FilterClassRegistration& operator=(const FilterClassRegistration&) = delete;

    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr = E_FAIL;
    DWORD m_cookie = 0;
};

// The example plays a clip to the end: 2x, then 0.5x from a moment while it runs, and the
// reset refused while running (else it answers E_UNEXPECTED). The platform's Render crashes
// when it has to choose a renderer itself here, so the Null Renderer is handed in.
TEST(ExampleSnippetTest, ThePlayerPlaysAClipChangingTheRateWhileRunning) {
    const FilterClassRegistration registration;
    ASSERT_HRESULT_SUCCEEDED(registration.Result());
    ComPtr<IBaseFilter> renderer;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_PPV_ARGS(&renderer)));
    const LONGLONG inputDuration = kTestClipFrames * 400000LL;
    LONGLONG adjusted = -1;
    ASSERT_EQ(S_OK, PlayAtChangingRate(TestMediaPath(L"yuy2.avi").c_str(), inputDuration, &adjusted,
                                       renderer.Get()));
    // Whenever the change came, the output lasts between all at 2x and all at 0.5x.
    EXPECT_GE(adjusted, inputDuration / 2);
    EXPECT_LE(adjusted, inputDuration * 2);
}

// Indented by four spaces, as a Markdown code block.
std::string AsCodeBlock(const std::string& text) {
    std::istringstream lines(text);
    std::string quoted;
    std::string line;
    while (std::getline(lines, line)) {
        quoted += line.empty() ? "\n" : "    " + line + "\n";
    }
    return quoted;
}

// The code blocks of `document` that follow a line ending in `marker`, without their
// indentation. A marker followed by text instead of code gives an empty block.
std::vector<std::string> CodeBlocksAfter(const std::string& document, const std::string& marker) {
    std::vector<std::string> blocks;
    std::istringstream lines(document);
    std::string line;
    bool inBlock = false;
    std::string block;
    std::string blankLines;
    while (std::getline(lines, line)) {
        const bool code = line.rfind("    ", 0) == 0;
        if (inBlock && code) {
            block += blankLines + line.substr(4) + "\n";
            blankLines.clear();
            continue;
        }
        if (inBlock && line.empty()) {
            blankLines += "\n";
            continue;
        }
        if (inBlock) {
            blocks.push_back(block);
            block.clear();
            blankLines.clear();
            inBlock = false;
        }
        inBlock = line.size() >= marker.size() &&
                  line.compare(line.size() - marker.size(), marker.size(), marker) == 0;
    }
    if (inBlock) {
        blocks.push_back(block);
    }
    return blocks;
}

TEST(ExampleSnippetTest, TheGuideQuotesTheExampleWordForWord) {
    const std::string example = ReadText(BuildDirPath(L"examples/UseInYourGraph.cpp"));
    const std::string guide = ReadText(BuildDirPath(L"examples/graph-example.md"));
    ASSERT_FALSE(example.empty());
    EXPECT_NE(std::string::npos, guide.find(AsCodeBlock(example)))
        << "docs/graph-example.md must quote examples/UseInYourGraph.cpp";
}

// A document that shows pieces of code as taken from an example, and how many.
struct QuotedPieces {
    const char* name;
    const wchar_t* document;
    const wchar_t* example;
    const char* marker;
    size_t count;
};

std::ostream& operator<<(std::ostream& out, const QuotedPieces& quoted) {
    return out << quoted.name;
}

class ExampleQuotes : public testing::TestWithParam<QuotedPieces> {};

// Each piece of code a document shows as taken from an example is in it as shown.
TEST_P(ExampleQuotes, EveryPieceIsInTheExampleWordForWord) {
    const QuotedPieces& quoted = GetParam();
    const std::string example = ReadText(BuildDirPath(quoted.example));
    const std::string document = ReadText(BuildDirPath(quoted.document));
    ASSERT_FALSE(example.empty());
    const std::vector<std::string> pieces = CodeBlocksAfter(document, quoted.marker);
    ASSERT_EQ(quoted.count, pieces.size()) << document;
    for (const std::string& piece : pieces) {
        EXPECT_FALSE(piece.empty());
        EXPECT_NE(std::string::npos, example.find(piece)) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ExampleQuotes,
    testing::Values(QuotedPieces{"ReadmeFromTheVideoExample", L"examples/README.md",
                                 L"examples/UseInYourGraph.cpp",
                                 "(from `examples/UseInYourGraph.cpp`):", 2},
                    QuotedPieces{"GuideFromTheExampleWithSound", L"examples/graph-example.md",
                                 L"examples/UseBothInYourGraph.cpp",
                                 "(from `examples/UseBothInYourGraph.cpp`):", 4}),
    [](const testing::TestParamInfo<QuotedPieces>& param) {
        return std::string(param.param.name);
    });

} // namespace
