// The audio module's version resource: the project's version, its own names.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleVersion.h"
#include "support/TestFiles.h"

namespace {

// Widens each char by itself, which is right for ASCII text only.
std::wstring Wide(const char* text) {
    return std::wstring(text, text + strlen(text));
}

TEST(AudioVersionResourceTest, CarriesTheProjectVersionAndTheModulesOwnNames) {
    const std::wstring path = BuiltAudioModulePath();
    DWORD handle = 0;
    // The size is zero when the file is missing or has no version resource, so this check covers
    // both.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_NE(0u, size);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    // VerQueryValueW answers pointers into block, so they are not freed and are valid only while
    // block lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // MAKELONG takes the low word first, so the minor number comes before the major: version 1.2
    // gives 0x00010002. The second half likewise has the patch number in its high word and the
    // build number in its low word.
    const DWORD high = MAKELONG(QMV_VERSION_MINOR, QMV_VERSION_MAJOR);
    const DWORD low = MAKELONG(QMV_VERSION_BUILD, QMV_VERSION_PATCH);
    EXPECT_EQ(high, fixed->dwFileVersionMS);
    EXPECT_EQ(low, fixed->dwFileVersionLS);
    EXPECT_EQ(high, fixed->dwProductVersionMS);
    EXPECT_EQ(low, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    const struct {
        const wchar_t* name;
        const char* value;
    } strings[] = {{L"CompanyName", QMV_MAKER_NAME},
                   {L"FileDescription", "QORL Audio Tempo Filter"},
                   {L"ProductName", "QORL Audio Tempo Filter"},
                   {L"FileVersion", QMV_VERSION_TEXT},
                   {L"ProductVersion", QMV_VERSION_TEXT},
                   {L"InternalName", "QMAAudioTempo"},
                   {L"OriginalFilename", "QMAAudioTempo.dll"}};
    for (const auto& entry : strings) {
        SCOPED_TRACE(testing::Message() << entry.value);
        // 040904B0 names the string table for U.S. English in Unicode; a resource compiled under
        // another language or code page would not be found here.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + entry.name;
        wchar_t* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        // The value is null-terminated, so the string is built without the length.
        EXPECT_EQ(Wide(entry.value), std::wstring(value));
    }
}

} // namespace
