/*
 * Turns HRESULTs and wide strings into narrow text for messages.
 */
#include "dynrate/MessageText.h"

#include <cstdio>

std::string ResultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string NarrowText(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    // With an input length of -1 the count includes the terminating null: "abc" gives 4 and is cut
    // back to 3.
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}
