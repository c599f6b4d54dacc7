#pragma once
#include <windows.h>
#include <string>

#include "support/TestFiles.h"

// Runs the system's regsvr32 silently on the module (with "/u" to unregister) and answers
// its exit code.
DWORD RunRegsvr32(const std::wstring& modulePath, bool unregister);

// The module loaded into this process with its four entry points.
class LoadedModule {
public:
    explicit LoadedModule(const std::wstring& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool Ok() const;
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

private:
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using PlainFunction = HRESULT(STDAPICALLTYPE*)();

    HMODULE m_module = nullptr;
    GetClassObjectFunction m_getClassObject = nullptr;
    PlainFunction m_canUnloadNow = nullptr;
    PlainFunction m_registerServer = nullptr;
    PlainFunction m_unregisterServer = nullptr;
};

// Registry look-ups in this process's view.
bool KeyExists(HKEY root, const std::wstring& path);
// A REG_SZ value; empty when missing. A null name is the key's default value.
std::wstring ReadKeyText(HKEY root, const std::wstring& path, const wchar_t* name);

// A GUID in braces, as registry keys and instance names write it.
std::wstring GuidText(REFGUID guid);
