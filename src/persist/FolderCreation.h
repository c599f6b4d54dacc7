#pragma once
#include <string>

// Creates every folder on the way to a file path ("C:\a\b\f.xml" creates C:\a, then C:\a\b).
// Slashes count as backslashes; drives and folders that exist are skipped quietly.
void CreateFoldersForPath(const std::string& filePath);
