#pragma once
#include <windows.h>
#include <string>

// Copies text and its terminating zero into a caller's buffer of size bytes; a text that
// does not fit is refused with E_FAIL and nothing is written.
HRESULT CopyTextToBuffer(const std::string& text, void* data, LONG size);
