#pragma once
#include <windows.h>
#include <string>

#include "persist/PersistenceTypes.h"

// Copies text and its terminating zero into a caller's buffer of size bytes; a text that
// does not fit is refused with E_FAIL and nothing is written.
HRESULT CopyTextToBuffer(const std::string& text, void* data, LONG size);

// Decodes a PERSIST_BINARY value from its stored text into size bytes at data.
using BinaryTextDecoder = HRESULT (*)(const std::wstring& text, void* data, LONG size);

// Hands a text medium's stored text to the reader by kind: an empty text is a missing
// value (E_FAIL) except for PERSIST_STRING; a PERSIST_VALUE is converted to vt, a
// PERSIST_STRING copied as ANSI text, a PERSIST_BINARY decoded by decodeBinary (E_NOTIMPL
// without one); any other kind only asks whether the value is there. A medium that keeps
// ANSI text passes it as such, so its strings come back byte for byte.
HRESULT CopyStoredText(const std::wstring& text, void* data, LONG size, PersistKind kind, DWORD vt,
                       BinaryTextDecoder decodeBinary);
HRESULT CopyStoredText(const std::string& ansiText, void* data, LONG size, PersistKind kind,
                       DWORD vt, BinaryTextDecoder decodeBinary);
