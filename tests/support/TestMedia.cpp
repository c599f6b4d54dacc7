/*
 * Places clip names under testmedia in the build directory, passing on BuildDirPath's empty
 * result.
 */
#include "support/TestMedia.h"

#include "support/TestFiles.h"

std::wstring TestMediaPath(const wchar_t* name) {
    return BuildDirPath((std::wstring(L"testmedia/") + name).c_str());
}
