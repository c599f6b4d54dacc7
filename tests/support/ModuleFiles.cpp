/*
 * Exercises a COM server module from outside, either by running regsvr32 on it in a child process
 * or by loading it here and calling its exports. LoadedModule looks the exports up once in its
 * constructor, and its calls go through the stored pointers unchecked, so Ok() must have answered
 * true first. The registry and GUID helpers stand alone and serve to look at what a registration
 * left behind.
 */
#include "support/ModuleFiles.h"

#include <vector>

DWORD RunRegsvr32(const std::wstring& modulePath, bool unregister) {
    std::wstring commandLine = L"regsvr32.exe /s ";
    if (unregister) {
        commandLine += L"/u ";
    }
    commandLine += L"\"" + modulePath + L"\"";
    // CreateProcessW may write into its command line, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return static_cast<DWORD>(-1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

LoadedModule::LoadedModule(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {
    if (m_module == nullptr) {
        return;
    }
    // A failed load returns before this, leaving all four pointers null, so Ok() covers the load
    // as well.
    m_getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
    m_canUnloadNow = reinterpret_cast<PlainFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllCanUnloadNow")));
    m_registerServer = reinterpret_cast<PlainFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllRegisterServer")));
    m_unregisterServer = reinterpret_cast<PlainFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllUnregisterServer")));
}

LoadedModule::~LoadedModule() {
    if (m_module != nullptr) {
        FreeLibrary(m_module);
    }
}

bool LoadedModule::Ok() const {
    return m_getClassObject != nullptr && m_canUnloadNow != nullptr &&
           m_registerServer != nullptr && m_unregisterServer != nullptr;
}

HRESULT LoadedModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const {
    return m_getClassObject(clsid, riid, ppv);
}

HRESULT LoadedModule::CanUnloadNow() const {
    return m_canUnloadNow();
}

HRESULT LoadedModule::RegisterServer() const {
    return m_registerServer();
}

HRESULT LoadedModule::UnregisterServer() const {
    return m_unregisterServer();
}

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    // A key that exists but cannot be opened for reading also counts as missing.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::wstring ReadKeyText(HKEY root, const std::wstring& path, const wchar_t* name) {
    wchar_t text[1024] = {};
    // One character is held back as a terminator. A value too long for the other 1023, its own
    // null included, fails the call and reads as empty.
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
        ERROR_SUCCESS) {
        return std::wstring();
    }
    return text;
}

std::wstring GuidText(REFGUID guid) {
    // 38 characters for the braced GUID and one for the null.
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}
