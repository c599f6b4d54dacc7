/*
 * Loads a whole RIFF WAVE file into memory and walks its chunks, copying out the format and sound
 * bodies and stepping over others. On false, the caller's chunks may already be partly filled.
 */
#include "support/WaveFile.h"

#include <cstring>

#include "support/TestFiles.h"

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;

DWORD ReadDword(const std::string& bytes, size_t at) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

} // namespace

bool ReadWaveFile(const std::wstring& path, WaveFileChunks* chunks) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() < kRiffHeaderBytes || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    bool hasFormat = false;
    bool hasData = false;
    size_t at = kRiffHeaderBytes;
    while (at + kChunkHeaderBytes <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = ReadDword(bytes, at + 4);
        const size_t body = at + kChunkHeaderBytes;
        // The loop condition keeps body within the file, so this subtraction cannot wrap; a size
        // reaching past the end fails the read. A 5-byte body at 20 puts the next chunk at 26.
        if (size > bytes.size() - body) {
            return false;
        }
        const auto* first = reinterpret_cast<const BYTE*>(bytes.data() + body);
        if (id == "fmt ") {
            chunks->format.assign(first, first + size);
            hasFormat = true;
        } else if (id == "data") {
            // A repeated chunk replaces the earlier one.
            chunks->data.assign(first, first + size);
            hasData = true;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1U);
    }
    return hasFormat && hasData;
}
