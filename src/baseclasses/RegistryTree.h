#pragma once
#include <windows.h>

// Deletes root\path with every subkey below it. Answers the first failure as an HRESULT of
// the Win32 facility; a missing key gives 0x80070002.
HRESULT DeleteRegistryTree(HKEY root, const char* path);
