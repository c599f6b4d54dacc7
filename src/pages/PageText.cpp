/*
 * Provides small string filters and a string resource loader for the pages and the help lookup.
 */
#include "pages/PageText.h"

#include <cstring>

#include "baseclasses/ModuleInstance.h"

std::string RemoveCharacters(const std::string& text, const char* unwanted) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        // strchr also matches the terminator, so a NUL inside the text is dropped too.
        if (std::strchr(unwanted, c) == nullptr) {
            kept += c;
        }
    }
    return kept;
}

std::string ReplaceCharacters(const std::string& text, const char* from, const char* to) {
    std::string replaced = text;
    for (char& c : replaced) {
        // Without the NUL test, strchr would find the end of `from` and index past the
        // replacements. `to` must be at least as long as `from`.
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
    const int length = LoadStringA(GetModuleInstance(), id, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}
