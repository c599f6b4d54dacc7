#include "persist/DecimalMark.h"

#include <oleauto.h>

namespace {

// Longest decimal mark a locale may have, with its terminating zero.
const int kMaxMarkLength = 4;

// The user's decimal mark when it is neither '.' nor ','; empty otherwise.
std::wstring UserOwnMark() {
    wchar_t mark[kMaxMarkLength] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, mark, kMaxMarkLength) == 0) {
        return std::wstring();
    }
    const std::wstring text(mark);
    return text == L"." || text == L"," ? std::wstring() : text;
}

} // namespace

bool IsRealType(DWORD vt) {
    return vt == VT_R4 || vt == VT_R8;
}

HRESULT TextWithPointMark(const std::wstring& text, std::wstring* converted) {
    const std::wstring ownMark = UserOwnMark();
    converted->clear();
    int marks = 0;
    for (size_t at = 0; at < text.size();) {
        size_t markLength = 0;
        if (text[at] == L'.' || text[at] == L',') {
            markLength = 1;
        } else if (!ownMark.empty() && text.compare(at, ownMark.size(), ownMark) == 0) {
            markLength = ownMark.size();
        }
        if (markLength == 0) {
            converted->push_back(text[at]);
            ++at;
            continue;
        }
        if (++marks > 1) {
            converted->clear();
            return DISP_E_TYPEMISMATCH;
        }
        converted->push_back(L'.');
        at += markLength;
    }
    return S_OK;
}
