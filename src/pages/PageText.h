#pragma once
#include <windows.h>
#include <string>

#include "platform/TextConversion.h"

// Text helpers of the property pages and the help lookup.

// The text without any of the characters in `unwanted`.
std::string RemoveCharacters(const std::string& text, const char* unwanted);

// The text with every character of `from` replaced by the character at the same place in `to`.
std::string ReplaceCharacters(const std::string& text, const char* from, const char* to);

// A string resource of the module; empty when there is none.
std::string LoadModuleString(UINT id);
