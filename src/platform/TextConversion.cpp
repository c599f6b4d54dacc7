/*
 * Converts text between UTF-16 and the thread's ANSI code page in two passes: a call without a
 * buffer measures the result, and a second one fills a string of that size and must report the
 * same count. The wide overloads end in the one that takes a length, and the OrEmpty functions
 * wrap the throwing ones.
 */
#include "platform/TextConversion.h"

#include <climits>
#include <cwchar>

#include "platform/HResultException.h"

std::wstring AnsiToWideOrThrow(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::wstring();
    }
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0) {
        throw CHResultException(E_FAIL);
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, &wide[0], units) != units) {
        throw CHResultException(E_FAIL);
    }
    // A length of -1 makes the count include the terminating zero: "abc" gives 4 units, of which
    // the string keeps 3.
    wide.resize(static_cast<size_t>(units - 1));
    return wide;
}

std::string WideToAnsiOrThrow(const wchar_t* text, size_t length) {
    if (text == nullptr || length == 0) {
        return std::string();
    }
    if (length > INT_MAX) {
        throw CHResultException(E_OUTOFMEMORY);
    }
    const int units = static_cast<int>(length);
    // The explicit length adds no terminator to the count, so nothing is cut off at the end.
    const int bytes =
        WideCharToMultiByte(CP_THREAD_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        throw CHResultException(E_FAIL);
    }
    std::string ansi(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, units, &ansi[0], bytes, nullptr, nullptr) !=
        bytes) {
        throw CHResultException(E_FAIL);
    }
    return ansi;
}

std::string WideToAnsiOrThrow(const std::wstring& text) {
    return WideToAnsiOrThrow(text.c_str(), text.size());
}

std::string WideToAnsiOrThrow(const wchar_t* text) {
    return text == nullptr ? std::string() : WideToAnsiOrThrow(text, wcslen(text));
}

std::string WideToAnsiOrEmpty(const wchar_t* text) {
    try {
        return WideToAnsiOrThrow(text);
    } catch (const CHResultException&) {
        return std::string();
    }
}

std::wstring AnsiToWideOrEmpty(const char* text) {
    try {
        return AnsiToWideOrThrow(text);
    } catch (const CHResultException&) {
        return std::wstring();
    }
}
