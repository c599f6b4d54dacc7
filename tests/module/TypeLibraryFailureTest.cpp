#include <windows.h>
#include <oleauto.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/ServedClasses.h"
#include "module/TypeLibraryRegistration.h"
#include "support/MessageBoxWatcher.h"
#include "support/ModuleFiles.h"

namespace {

// Cuts each character down to one byte, which is right for ASCII text such as the paths expected
// here.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// The bytes of the module's type library resource.
std::vector<char> TypeLibraryResource(const std::wstring& modulePath) {
    std::vector<char> bytes;
    // Maps the file as data, so its resources can be read without running any of its code.
    HMODULE image = LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr) {
        return bytes;
    }
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), L"TYPELIB");
    HGLOBAL loaded = resource != nullptr ? LoadResource(image, resource) : nullptr;
    const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (data != nullptr) {
        // Copied before FreeLibrary, because the data points into the mapped image.
        bytes.assign(data, data + SizeofResource(image, resource));
    }
    FreeLibrary(image);
    return bytes;
}

// A copy of the built module whose type library resource lost its signature, so that
// loading the library from it fails.
class ModuleWithBrokenTypeLibrary {
public:
    ModuleWithBrokenTypeLibrary() {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_path = std::wstring(folder) + L"QMVDynRateCtrlBrokenTypeLib.dll";
        const std::wstring original = BuiltModulePath();
        const std::vector<char> library = TypeLibraryResource(original);
        std::string image = ReadFileBytes(original);
        const auto found = std::search(image.begin(), image.end(), library.begin(), library.end());
        // An empty library would be found at the very start of the image, since an empty pattern
        // matches anywhere. The size check rejects that case and also makes sure that there are
        // four bytes to clear.
        if (library.size() < 4 || found == image.end()) {
            return;
        }
        // Same length as before, so the offsets in the image stay valid and just the library
        // becomes unreadable.
        std::fill(found, found + 4, '\0');
        m_ready = WriteFileBytes(m_path, image);
    }
    ~ModuleWithBrokenTypeLibrary() { DeleteFileW(m_path.c_str()); }

    bool Ready() const { return m_ready; }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    bool m_ready = false;
};

// HKEY_CLASSES_ROOT\TypeLib\{library} made volatile for the test: the registry then refuses
// the non-volatile keys that registering the library writes below it.
class VolatileTypeLibraryKey {
public:
    VolatileTypeLibraryKey() {
        // A registration left by an earlier run would keep the key non-volatile.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, Path().c_str());
        HKEY key = nullptr;
        DWORD disposition = 0;
        // The volatile option has no effect on a key that already exists, which would merely be
        // opened. Ready therefore demands that the key was newly created.
        m_ready =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, Path().c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_WRITE, nullptr, &key, &disposition) == ERROR_SUCCESS &&
            disposition == REG_CREATED_NEW_KEY;
        if (key != nullptr) {
            RegCloseKey(key);
        }
    }
    ~VolatileTypeLibraryKey() { RegDeleteTreeW(HKEY_CLASSES_ROOT, Path().c_str()); }

    bool Ready() const { return m_ready; }

private:
    static std::wstring Path() { return L"TypeLib\\" + GuidText(LIBID_QMVDynRateCtrlLib); }
    bool m_ready = false;
};

TEST(TypeLibraryFailureTest, UnloadableLibraryIsReportedAndRegistrationStillSucceeds) {
    // Declared before the module so that it is destroyed after it: Windows doesn't delete the file
    // of a DLL that is still loaded.
    const ModuleWithBrokenTypeLibrary copy;
    ASSERT_TRUE(copy.Ready());
    const LoadedModule module(copy.Path());
    ASSERT_TRUE(module.Ok());

    HRESULT hr = E_FAIL;
    const std::vector<ShownMessageBox> boxes =
        CloseMessageBoxesDuring([&] { hr = module.RegisterServer(); });
    EXPECT_EQ(S_OK, hr);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Error", boxes[0].caption);
    // The result-code name is empty while tracing is off.
    EXPECT_EQ("Failed  to register type library: " + Narrow(copy.Path()), boxes[0].text);

    // The class entry pointing at the copy shows that registration did its work in spite of the
    // failure.
    const std::wstring server = L"CLSID\\" + GuidText(CLSID_DynRateAboutPage) + L"\\InprocServer32";
    EXPECT_EQ(
        0, _wcsicmp(copy.Path().c_str(), ReadKeyText(HKEY_CLASSES_ROOT, server, nullptr).c_str()));
    EXPECT_EQ(S_OK, module.UnregisterServer());
}

TEST(TypeLibraryFailureTest, RefusedRegistrationIsReportedAndRegistrationStillSucceeds) {
    const std::wstring path = BuiltModulePath();
    const LoadedModule module(path);
    ASSERT_TRUE(module.Ok());
    HRESULT hr = E_FAIL;
    std::vector<ShownMessageBox> boxes;
    {
        // The inner scope removes the volatile key before UnregisterServer runs below.
        const VolatileTypeLibraryKey refusingKey;
        ASSERT_TRUE(refusingKey.Ready());
        boxes = CloseMessageBoxesDuring([&] { hr = module.RegisterServer(); });
    }
    EXPECT_EQ(S_OK, hr);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Error", boxes[0].caption);
    // One space after "Failed" here and two in the load failure, so the texts tell the two steps
    // apart.
    EXPECT_EQ("Failed to register type library: " + Narrow(path), boxes[0].text);
    EXPECT_EQ(S_OK, module.UnregisterServer());
}

TEST(TypeLibraryFailureTest, QuietRegistrationShowsNoMessage) {
    const ModuleWithBrokenTypeLibrary copy;
    ASSERT_TRUE(copy.Ready());
    // Both results start as successes, so the checks can't pass unless the calls really failed.
    // The flag decides about the message and not about the result.
    HRESULT quiet = S_OK;
    HRESULT told = S_OK;
    const std::vector<ShownMessageBox> quietBoxes =
        CloseMessageBoxesDuring([&] { quiet = Q_RegisterTypeLibrary(copy.Path().c_str(), FALSE); });
    const std::vector<ShownMessageBox> toldBoxes =
        CloseMessageBoxesDuring([&] { told = Q_RegisterTypeLibrary(copy.Path().c_str(), TRUE); });
    EXPECT_TRUE(FAILED(quiet));
    EXPECT_EQ(quiet, told);
    EXPECT_TRUE(quietBoxes.empty());
    EXPECT_EQ(1u, toldBoxes.size());
}

} // namespace
