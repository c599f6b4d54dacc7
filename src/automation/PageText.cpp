/*
 * Converts and edits short texts for the callers, returning a new string each time and leaving the
 * input as it was. The two conversions run the system function twice, first to measure and then to
 * fill.
 */
#include "automation/PageText.h"

#include <cstring>

#include "baseclasses/ModuleInstance.h"

std::string NarrowFromWide(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return std::string();
    }
    // A length of -1 makes the count include the terminator: "abc" measures 4 bytes and is cut
    // back to 3 below. A result of 0 means failure and 1 an empty text, and both give an empty
    // string.
    const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(bytes - 1));
    return narrow;
}

std::wstring WideFromNarrow(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::wstring();
    }
    // Counts UTF-16 units, terminator included, so it needs the same cut by one at the end.
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (units <= 1) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, &wide[0], units);
    wide.resize(static_cast<size_t>(units - 1));
    return wide;
}

std::string RemoveCharacters(const std::string& text, const char* unwanted) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        // strchr also finds the terminator, so an embedded null character is dropped as well.
        if (std::strchr(unwanted, c) == nullptr) {
            kept += c;
        }
    }
    return kept;
}

std::string ReplaceCharacters(const std::string& text, const char* from, const char* to) {
    std::string replaced = text;
    for (char& c : replaced) {
        // Nulls are skipped because strchr would match the end of `from`. With "ab" and "xy", a
        // 'b' is found at offset 1 and becomes 'y', so `to` must be at least as long as `from`.
        const char* found = c != '\0' ? std::strchr(from, c) : nullptr;
        if (found != nullptr) {
            c = to[found - from];
        }
    }
    return replaced;
}

std::string LoadModuleString(UINT id) {
    // The hover texts are read into 512 bytes.
    char text[512] = {};
    // The returned length excludes the terminator, so a longer resource is cut to 511 characters.
    const int length = LoadStringA(GetModuleInstance(), id, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}
