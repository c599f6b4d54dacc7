#pragma once
#include <windows.h>

#include <string>

#include "support/TestFiles.h"

// The trace file where the shared writer puts it, and where it goes when drive c: refuses it.
extern const wchar_t kRedirectedTraceFile[];

bool FileExists(const wchar_t* path);
// Removes the trace file, the redirected one and its folder.
void RemoveTraceFiles();
// Number of times needle occurs in text.
size_t CountOccurrences(const std::string& text, const std::string& needle);

// The UTF-8 byte order mark that starts every trace file.
extern const char kUtf8Mark[];

// Sets the flags of the test program's own module and starts each test without a writer
// and without trace files; puts the initial flags back and cleans up afterwards.
class ScopedTraceState {
public:
    explicit ScopedTraceState(DWORD flags);
    ~ScopedTraceState();
    ScopedTraceState(const ScopedTraceState&) = delete;
    ScopedTraceState& operator=(const ScopedTraceState&) = delete;
};

// A copy of the test module DLL under its own file name, loaded for the scope.
class TraceModuleCopy {
public:
    explicit TraceModuleCopy(const wchar_t* copyName);
    ~TraceModuleCopy();
    TraceModuleCopy(const TraceModuleCopy&) = delete;
    TraceModuleCopy& operator=(const TraceModuleCopy&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    void SetFlags(DWORD flags) const;
    DWORD GetFlags() const;
    void Print(const char* text) const;
    void* Writer() const;
    void Close() const;
    // Unloads the module now, as FreeLibrary at the end of a host's use.
    void Unload();

private:
    template <typename F> F Export(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }

    std::wstring m_path;
    HMODULE m_module = nullptr;
};
