#pragma once
#include <windows.h>
#include <string>

// Text helpers of the property pages and the help lookup. Conversions use the calling
// thread's ANSI code page; a null text counts as empty.
std::string NarrowFromWide(const wchar_t* text);
std::wstring WideFromNarrow(const char* text);

// The text without any of the characters in `unwanted`.
std::string RemoveCharacters(const std::string& text, const char* unwanted);

// The text with every character of `from` replaced by the character at the same place in `to`.
std::string ReplaceCharacters(const std::string& text, const char* from, const char* to);

// A string resource of the module; empty when there is none.
std::string LoadModuleString(UINT id);
