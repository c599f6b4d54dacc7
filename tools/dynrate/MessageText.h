#pragma once
#include <windows.h>

#include <string>

// An HRESULT as "0x8004020B", for messages.
std::string ResultText(HRESULT hr);

// Windows text in the ANSI code page, for messages.
std::string NarrowText(const std::wstring& text);
