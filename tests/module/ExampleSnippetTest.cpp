// The README's graph example, compiled here; the README quotes the file word for word.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../../examples/UseInYourGraph.cpp"
#include "support/ChildProcess.h"

namespace {

std::string ReadText(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compiled here so that the example keeps building against the interface header.
HRESULT (*const kExample)(const wchar_t*, LONGLONG, LONGLONG*) = PlayAtChangingRate;

TEST(ExampleSnippetTest, TheReadmeQuotesTheExampleWordForWord) {
    ASSERT_NE(nullptr, kExample);
    const std::string example = ReadText(BuildDirPath(L"examples/UseInYourGraph.cpp"));
    const std::string readme = ReadText(BuildDirPath(L"examples/README.md"));
    ASSERT_FALSE(example.empty());
    // Indented by four spaces, as a Markdown code block.
    std::istringstream lines(example);
    std::string quoted;
    std::string line;
    while (std::getline(lines, line)) {
        quoted += line.empty() ? "\n" : "    " + line + "\n";
    }
    EXPECT_NE(std::string::npos, readme.find(quoted))
        << "README.md must quote examples/UseInYourGraph.cpp";
}

} // namespace
