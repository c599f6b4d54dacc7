/*
 * Writes a WAV file whose length is unknown until the end. Open writes a header with zeros where
 * the sizes go and remembers their offsets; Write appends sound data and counts it; Finish cuts
 * any surplus, then seeks back to fill in the sizes. A write error after the file has opened
 * doesn't stop the sequence: it stays in m_failed, and Finish reports it.
 */
#include "dynrate/WavFile.h"

#include <io.h>

#include <algorithm>

#include "dynrate/MessageText.h"

namespace {

// RIFF sizes are 32-bit: a longer recording keeps the largest size they can say.
constexpr uint64_t kMaxChunkBytes = 0xFFFFFFFFull - 64;

// Appends the low `size` bytes of the value, lowest first as RIFF wants: 0x0410 in 4 bytes gives
// 10 04 00 00.
void PutWord(std::vector<BYTE>* bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes->push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

void PutTag(std::vector<BYTE>* bytes, const char* tag) {
    bytes->insert(bytes->end(), tag, tag + 4);
}

std::string CannotWrite(const std::wstring& path) {
    return "cannot write " + NarrowText(path) + ": check that its folder exists and is writable";
}

} // namespace

CWavFile::~CWavFile() {
    Close();
}

// Reached from the destructor. A file closed here without Finish keeps the zero sizes of its
// header.
void CWavFile::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CWavFile::Open(const std::wstring& path, const BYTE* format, size_t formatBytes,
                    std::string* error) {
    if (format == nullptr || formatBytes < sizeof(WAVEFORMATEX)) {
        *error = "the sound's format has no WAVEFORMATEX block: no WAV file can hold it";
        return false;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(format);
    // Plain PCM has the classic 16-byte block; others keep their extension.
    const size_t blockBytes =
        wave->wFormatTag == WAVE_FORMAT_PCM
            ? 16
            : std::min(formatBytes, sizeof(WAVEFORMATEX) + static_cast<size_t>(wave->cbSize));
    m_path = path;
    m_file = _wfopen(path.c_str(), L"wb");
    if (m_file == nullptr) {
        *error = CannotWrite(path);
        return false;
    }
    std::vector<BYTE> header;
    PutTag(&header, "RIFF");
    PutWord(&header, 0, 4); // patched by Finish
    PutTag(&header, "WAVE");
    PutTag(&header, "fmt ");
    PutWord(&header, static_cast<uint32_t>(blockBytes), 4);
    // An extension longer than `formatBytes` is cut to it, so this copy never reads past the
    // caller's block.
    header.insert(header.end(), format, format + blockBytes);
    m_frameBytes = wave->nBlockAlign;
    if (wave->wFormatTag != WAVE_FORMAT_PCM) {
        // Formats other than plain PCM say their length in frames too.
        PutTag(&header, "fact");
        PutWord(&header, 4, 4);
        m_factOffset = static_cast<long>(header.size());
        PutWord(&header, 0, 4); // patched by Finish
    }
    PutTag(&header, "data");
    // Plain PCM gives 40 here, so its data starts at byte 44. A 40-byte format block with its fact
    // chunk gives 76.
    m_dataSizeOffset = static_cast<long>(header.size());
    PutWord(&header, 0, 4); // patched by Finish
    m_failed = std::fwrite(header.data(), 1, header.size(), m_file) != header.size();
    return true;
}

void CWavFile::Write(const BYTE* data, size_t bytes) {
    if (m_file == nullptr || data == nullptr || bytes == 0) {
        return;
    }
    m_failed |= std::fwrite(data, 1, bytes, m_file) != bytes;
    m_dataBytes += bytes;
}

bool CWavFile::Finish(uint64_t keptBytes, std::string* error) {
    if (m_file == nullptr) {
        return true;
    }
    if (keptBytes < m_dataBytes) {
        // The data starts right after its size.
        const long end = m_dataSizeOffset + 4 + static_cast<long>(keptBytes);
        // Buffered bytes must reach the file before it is cut through its descriptor, and the seek
        // puts the next write at the new end.
        m_failed |= std::fflush(m_file) != 0 || _chsize(_fileno(m_file), end) != 0 ||
                    std::fseek(m_file, end, SEEK_SET) != 0;
        m_dataBytes = keptBytes;
    }
    const uint64_t dataBytes = std::min(m_dataBytes, kMaxChunkBytes);
    // A chunk of odd length is followed by a pad byte.
    if ((m_dataBytes & 1) != 0) {
        // Must come before the sizes are patched, while the file position is still at the end of
        // the data.
        const BYTE pad = 0;
        m_failed |= std::fwrite(&pad, 1, 1, m_file) != 1;
    }
    // Counts everything after the first 8 bytes. With the size at offset 40 and 1001 data bytes:
    // 40 + 4 + 1001 + 1 - 8 = 1038.
    const uint64_t riffBytes = std::min<uint64_t>(static_cast<uint64_t>(m_dataSizeOffset) + 4 +
                                                      dataBytes + (dataBytes & 1) - 8,
                                                  kMaxChunkBytes);
    std::vector<BYTE> size;
    PutWord(&size, static_cast<uint32_t>(riffBytes), 4);
    m_failed |= std::fseek(m_file, 4, SEEK_SET) != 0 || std::fwrite(size.data(), 1, 4, m_file) != 4;
    size.clear();
    PutWord(&size, static_cast<uint32_t>(dataBytes), 4);
    m_failed |= std::fseek(m_file, m_dataSizeOffset, SEEK_SET) != 0 ||
                std::fwrite(size.data(), 1, 4, m_file) != 4;
    // A zero offset means plain PCM, which has no fact chunk; the frame size is tested because it
    // divides. 1000 bytes in 8-byte frames give 125.
    if (m_factOffset != 0 && m_frameBytes != 0) {
        size.clear();
        PutWord(&size, static_cast<uint32_t>(dataBytes / m_frameBytes), 4);
        m_failed |= std::fseek(m_file, m_factOffset, SEEK_SET) != 0 ||
                    std::fwrite(size.data(), 1, 4, m_file) != 4;
    }
    m_failed |= std::ferror(m_file) != 0;
    m_failed |= std::fclose(m_file) != 0;
    // Cleared even after a failed close, so the destructor doesn't close the file twice.
    m_file = nullptr;
    if (m_failed) {
        *error = "cannot write all of " + NarrowText(m_path);
        return false;
    }
    return true;
}
