/*
 * Turns a rate into text that googletest accepts within a test name, where a dot is not allowed.
 */
#pragma once
#include <string>

// A rate as a test name part: 0.75 -> "0_75".
inline std::string RateName(double rate) {
    std::string text = std::to_string(rate);
    text.erase(text.find_last_not_of('0') + 1);
    // "3.000000" has become "3." here.
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '.') {
            c = '_';
        }
    }
    return text;
}
