#pragma once
#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A WAV file written as the sound arrives: the format block as the stream carries it, then
// the data; Finish writes the chunk sizes once the length is known. The file is closed with
// the object.
class CWavFile {
public:
    CWavFile() = default;
    ~CWavFile();
    CWavFile(const CWavFile&) = delete;
    CWavFile& operator=(const CWavFile&) = delete;

    // `format`: the stream's WAVEFORMATEX (or WAVEFORMATEXTENSIBLE) block of `formatBytes`.
    // False with the reason in `error`.
    bool Open(const std::wstring& path, const BYTE* format, size_t formatBytes, std::string* error);
    bool IsOpen() const { return m_file != nullptr; }
    // From the streaming thread, one sample at a time.
    void Write(const BYTE* data, size_t bytes);
    // Keeps the first `keptBytes` of the data (all when more were never written), writes the
    // sizes and closes; false with the reason in `error`.
    bool Finish(uint64_t keptBytes, std::string* error);
    uint64_t DataBytes() const { return m_dataBytes; }

private:
    void Close();

    std::FILE* m_file = nullptr;
    std::wstring m_path;
    long m_dataSizeOffset = 0;
    long m_factOffset = 0; // 0: no fact chunk
    WORD m_frameBytes = 0;
    uint64_t m_dataBytes = 0;
    bool m_failed = false;
};
