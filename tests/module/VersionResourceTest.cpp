// The version resource that the shell's file properties and installers read from each DLL:
// the project's version, the module's own names.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleVersion.h"
#include "module/ServedClasses.h"

namespace {

// Widens byte by byte, which is right for ASCII text.
std::wstring Wide(const char* text) {
    return std::wstring(text, text + strlen(text));
}

using VersionResourceTest = testing::TestWithParam<const ModuleUnderTest*>;

TEST_P(VersionResourceTest, CarriesTheProjectVersionTheMakerAndTheModulesOwnNames) {
    const ModuleUnderTest& module = *GetParam();
    const std::wstring path = ModulePath(module);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_NE(0u, size);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    const DWORD high = MAKELONG(QMV_VERSION_MINOR, QMV_VERSION_MAJOR);
    const DWORD low = MAKELONG(QMV_VERSION_BUILD, QMV_VERSION_PATCH);
    EXPECT_EQ(high, fixed->dwFileVersionMS);
    EXPECT_EQ(low, fixed->dwFileVersionLS);
    EXPECT_EQ(high, fixed->dwProductVersionMS);
    EXPECT_EQ(low, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"CompanyName", Wide(QMV_MAKER_NAME)},      {L"FileDescription", Wide(module.description)},
        {L"ProductName", Wide(module.description)},  {L"FileVersion", Wide(QMV_VERSION_TEXT)},
        {L"ProductVersion", Wide(QMV_VERSION_TEXT)}, {L"InternalName", Wide(module.internalName)},
        {L"OriginalFilename", module.fileName}};
    for (const auto& entry : strings) {
        SCOPED_TRACE(testing::Message() << entry.name);
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + entry.name;
        wchar_t* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(entry.value, std::wstring(value));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, VersionResourceTest, testing::ValuesIn(kModulesUnderTest),
                         ModuleTestName);

} // namespace
