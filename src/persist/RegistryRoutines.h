#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Each routine opens root\subkey, creating it when missing (even for reading), and closes it
// again before it returns. A null value name is the key's default value.

// A REG_SZ value as UTF-16; false when missing, of another type or unreadable.
bool ReadRegistryText(HKEY root, const char* subkey, const char* name, std::wstring* text);
// A REG_BINARY value of exactly size bytes into data; data is untouched on failure.
bool ReadRegistryBlock(HKEY root, const char* subkey, const char* name, void* data, DWORD size);
// A REG_BINARY value of any length.
bool ReadRegistryBlob(HKEY root, const char* subkey, const char* name, std::vector<BYTE>* block);
// Stores text as REG_SZ in the ANSI code page with its terminating zero.
bool WriteRegistryText(HKEY root, const char* subkey, const char* name, const std::wstring& text);
bool WriteRegistryBlock(HKEY root, const char* subkey, const char* name, const void* data,
                        DWORD size);
