#pragma once
#include <windows.h>
#include <string>

// Conversions between UTF-16 and the calling thread's ANSI code page. Characters the
// code page lacks become its default character. A null text counts as empty.
std::wstring AnsiToWide(const char* text);
std::string WideToAnsi(const wchar_t* text, size_t length);
std::string WideToAnsi(const std::wstring& text);

// The same conversions without failures: text that does not convert gives an empty result.
std::string NarrowFromWide(const wchar_t* text);
std::wstring WideFromNarrow(const char* text);
