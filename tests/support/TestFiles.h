#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A path below the build directory as a Windows path (QMV_BUILD_DIR, a host path, reached
// through drive Z:); empty when the build directory is unknown.
std::wstring BuildDirPath(const wchar_t* relative);

// The built module in this build's tree, as a Windows path; empty as BuildDirPath.
std::wstring BuiltModulePath();
// The built audio tempo module beside it.
std::wstring BuiltAudioModulePath();

// The bytes of a file, which others may hold open for writing; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

// Writes `size` bytes to a new file at `path`, replacing one that is there.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    return WriteFileBytes(path, bytes.data(), bytes.size());
}

inline bool WriteFileBytes(const std::wstring& path, const std::vector<char>& bytes) {
    return WriteFileBytes(path, bytes.data(), bytes.size());
}
