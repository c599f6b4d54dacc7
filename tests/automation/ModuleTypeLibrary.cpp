#include "ModuleTypeLibrary.h"

#include <cstdlib>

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

std::wstring BuiltModulePath() {
    // ctest passes the build directory as a path of the host, reachable through drive Z:.
    const char* buildDir = std::getenv("QMV_BUILD_DIR");
    if (buildDir == nullptr) {
        return std::wstring();
    }
    std::wstring path = L"Z:";
    for (const char* c = buildDir; *c != '\0'; ++c) {
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    }
    return path + L"\\src\\QMVDynRateCtrl.dll";
}

ComPtr<ITypeLib> LoadModuleTypeLibrary() {
    return LoadFrom(BuiltModulePath());
}

ComPtr<ITypeLib> LoadProgramTypeLibrary() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    return LoadFrom(path);
}
