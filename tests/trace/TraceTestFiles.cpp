/*
 * Gives the trace tests a clean start: helpers that look for trace files, delete them and count
 * text in them, and two scope objects. ScopedTraceState closes the writer and clears the files at
 * both ends of a test. TraceModuleCopy loads a DLL from a path of its own, which Windows treats as
 * a separate module with its own flags and writer.
 */
#include "TraceTestFiles.h"

#include "diag/Trace.h"
#include "diag/TraceChannel.h"

const wchar_t kRedirectedTraceFile[] = L"c:\\QORLTrace.txt\\QORLTrace.txt";
const char kUtf8Mark[] = "\xEF\xBB\xBF";

namespace {

constexpr DWORD kInitialTraceFlags = 16;

std::wstring TestProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the trailing backslash, so a file name can be appended directly: "C:\t\a.exe" gives
    // "C:\t\".
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

} // namespace

bool FileExists(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void RemoveTraceFiles() {
    // The inner file goes first because RemoveDirectoryW takes only empty folders. Failures are
    // ignored, since the files are often absent.
    DeleteFileW(kRedirectedTraceFile);
    RemoveDirectoryW(kTraceFilePath);
    DeleteFileW(kTraceFilePath);
}

size_t CountOccurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    // Matches do not overlap: "aa" occurs twice in "aaaa".
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

ScopedTraceState::ScopedTraceState(DWORD flags) {
    CloseModuleTraceChannel();
    RemoveTraceFiles();
    TraceFlags = flags;
}

ScopedTraceState::~ScopedTraceState() {
    TraceFlags = kInitialTraceFlags;
    CloseModuleTraceChannel();
    RemoveTraceFiles();
}

TraceModuleCopy::TraceModuleCopy(const wchar_t* copyName) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_path = std::wstring(temp) + copyName;
    const std::wstring original = TestProgramFolder() + L"qmvtracemodule.dll";
    if (CopyFileW(original.c_str(), m_path.c_str(), FALSE)) {
        m_module = LoadLibraryW(m_path.c_str());
    }
}

TraceModuleCopy::~TraceModuleCopy() {
    // Windows does not delete the file of a loaded DLL, so the module is freed first.
    Unload();
    DeleteFileW(m_path.c_str());
}

void TraceModuleCopy::SetFlags(DWORD flags) const {
    Export<void (*)(DWORD)>("TraceModuleSetFlags")(flags);
}

DWORD TraceModuleCopy::GetFlags() const {
    return Export<DWORD (*)()>("TraceModuleGetFlags")();
}

void TraceModuleCopy::Print(const char* text) const {
    Export<void (*)(const char*)>("TraceModulePrint")(text);
}

void* TraceModuleCopy::Writer() const {
    return Export<void* (*)()>("TraceModuleWriter")();
}

void TraceModuleCopy::Close() const {
    Export<void (*)()>("TraceModuleClose")();
}

void TraceModuleCopy::Unload() {
    if (m_module != nullptr) {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}
