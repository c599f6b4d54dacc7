#include "persist/FolderCreation.h"

#include <windows.h>

void CreateFoldersForPath(const std::string& filePath) {
    const size_t lastSeparator = filePath.find_last_of("\\/");
    if (lastSeparator == std::string::npos) {
        return;
    }
    std::string folder = filePath.substr(0, lastSeparator + 1);
    for (char& c : folder) {
        if (c == '/') {
            c = '\\';
        }
    }
    for (size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] != '\\' || i == 0 || folder[i - 1] == ':') {
            continue;
        }
        // Failures, such as a folder that exists already, are of no concern here.
        CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
    }
}
