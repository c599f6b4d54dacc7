/*
 * Loads the type library carried by the built module or by the running program, and answers null
 * when there is no path or loading fails.
 */
#include "ModuleTypeLibrary.h"

using Microsoft::WRL::ComPtr;

namespace {

ComPtr<ITypeLib> LoadFrom(const std::wstring& path) {
    ComPtr<ITypeLib> library;
    if (path.empty() || FAILED(LoadTypeLib(path.c_str(), &library))) {
        return nullptr;
    }
    return library;
}

} // namespace

ComPtr<ITypeLib> LoadModuleTypeLibrary() {
    return LoadFrom(BuiltModulePath());
}

ComPtr<ITypeLib> LoadProgramTypeLibrary() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means a truncated path.
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    return LoadFrom(path);
}
