/*
 * Builds Windows paths below the build directory and moves whole files between disk and memory.
 * The module helpers go through BuildDirPath and pass on its empty result.
 */
#include "support/TestFiles.h"

std::wstring BuildDirPath(const wchar_t* relative) {
    wchar_t buildDir[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"QMV_BUILD_DIR", buildDir, MAX_PATH);
    // Zero means unset or empty; MAX_PATH or more is the size needed for a value that did not fit,
    // so the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH) {
        return std::wstring();
    }
    // ctest passes the build directory as a path of the host; Wine maps its root to drive Z:.
    std::wstring path = L"Z:";
    path += buildDir;
    path += L"/";
    path += relative;
    // For example, /tmp/b with src/x.dll becomes Z:\tmp\b\src\x.dll.
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

std::wstring BuiltModulePath() {
    return BuildDirPath(L"src/QMVDynRateCtrl.dll");
}

std::wstring BuiltAudioModulePath() {
    return BuildDirPath(L"src/QMAAudioTempo.dll");
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    // ReadFile reports the end of a file as success with zero bytes, so the count has to end the
    // loop.
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    // Comparing with the full size also turns a partial write into false.
    return ok && written == size;
}
