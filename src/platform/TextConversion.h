#pragma once
#include <windows.h>
#include <string>

// Conversions between UTF-16 and the calling thread's ANSI code page. Characters the
// code page lacks become its default character. A null text counts as empty. A text that
// does not convert throws CHResultException, so callers run inside CallAtComBoundary.
std::wstring AnsiToWideOrThrow(const char* text);
// Up to the first zero.
std::string WideToAnsiOrThrow(const wchar_t* text);
std::string WideToAnsiOrThrow(const wchar_t* text, size_t length);
std::string WideToAnsiOrThrow(const std::wstring& text);

// The same conversions for code outside CallAtComBoundary: a text that does not convert
// gives an empty result; only an allocation failure throws.
std::string WideToAnsiOrEmpty(const wchar_t* text);
std::wstring AnsiToWideOrEmpty(const char* text);
