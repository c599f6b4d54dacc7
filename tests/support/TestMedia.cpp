#include "support/TestMedia.h"

#include <windows.h>

std::wstring TestMediaPath(const wchar_t* name) {
    wchar_t buildDir[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"QMV_BUILD_DIR", buildDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::wstring();
    }
    // The build directory is a Unix path; Wine maps the root to drive Z:.
    std::wstring path = L"Z:";
    path += buildDir;
    path += L"/testmedia/";
    path += name;
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}
