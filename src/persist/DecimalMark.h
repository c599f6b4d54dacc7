#pragma once
#include <windows.h>
#include <string>

// Real numbers on the text media. They are written with the decimal mark of the writer's
// locale, and a file or profile moves between locales, so a reader accepts either mark.

// Whether values of vt are real numbers, whose text carries a decimal mark.
bool IsRealType(DWORD vt);

// The text of a real number with '.' as its decimal mark: '.', ',' and the user's own decimal
// mark all count as the mark. A written real number has no thousands separators, so a text
// with a second mark is no number: DISP_E_TYPEMISMATCH.
HRESULT TextWithPointMark(const std::wstring& text, std::wstring* converted);
