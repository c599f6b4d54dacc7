#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The two chunks of a RIFF WAVE file that say what it holds: the format block ("fmt ") and
// the sound itself ("data").
struct WaveFileChunks {
    std::vector<BYTE> format;
    std::vector<BYTE> data;
};

// Reads a WAVE file; false when it cannot be read or lacks either chunk.
bool ReadWaveFile(const std::wstring& path, WaveFileChunks* chunks);
