#pragma once
#include <windows.h>
#include <string>

// Conversions between UTF-16 and the calling thread's ANSI code page. Characters the
// code page lacks become its default character. A null text counts as empty. A text that
// does not convert throws CQKHRFailedException, so callers run inside GuardedCall.
std::wstring AnsiToWide(const char* text);
// Up to the first zero.
std::string WideToAnsi(const wchar_t* text);
std::string WideToAnsi(const wchar_t* text, size_t length);
std::string WideToAnsi(const std::wstring& text);

// The same conversions for code outside GuardedCall: a text that does not convert gives an
// empty result; only an allocation failure throws.
std::string NarrowFromWide(const wchar_t* text);
std::wstring WideFromNarrow(const char* text);
