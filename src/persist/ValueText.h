#pragma once
#include <windows.h>
#include <string>

#include "persist/PersistenceTypes.h"

// The text of a PERSIST_VALUE on the text media: OLE Automation's own conversion
// (VariantChangeType, flags 0, so the user's locale decides digits and separator). Real
// numbers are read whichever decimal mark wrote them (persist/DecimalMark.h).

// The value's text; empty when vt is not a scalar type or does not convert. E_INVALIDARG
// when size does not fit the value area of a VARIANT.
HRESULT ValueToText(const void* data, LONG size, DWORD vt, std::wstring* text);

// Converts text to vt and copies size bytes of the value into data. A text that does not
// convert fails with the conversion's reason and leaves data untouched. E_INVALIDARG for a size
// beyond the value area; E_FAIL for a type that is not a scalar.
HRESULT TextToValue(const std::wstring& text, void* data, LONG size, DWORD vt);

// What a text medium stores for a PERSIST_VALUE or a PERSIST_STRING: the value's text or the
// string (an empty string is stored as such). E_FAIL for a value without text and for kinds
// without text; each medium handles PERSIST_BINARY itself.
HRESULT TextToStore(const void* data, LONG size, PersistKind kind, DWORD vt, std::wstring* text);
