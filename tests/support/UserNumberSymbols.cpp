/*
 * Swaps the user's decimal and thousands symbols in the Windows locale settings and later restores
 * them. The constructor saves the current pair before writing, and the destructor writes that pair
 * back.
 */
#include "support/UserNumberSymbols.h"

namespace {

// A locale's symbols are at most three characters and the terminating zero.
const int kSymbolCapacity = 4;

std::wstring UserSymbol(LCTYPE symbol) {
    wchar_t text[kSymbolCapacity] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, symbol, text, kSymbolCapacity) == 0) {
        return std::wstring();
    }
    return text;
}

} // namespace

std::wstring UserDecimalMark() {
    return UserSymbol(LOCALE_SDECIMAL);
}

std::wstring OtherDecimalMark() {
    return UserDecimalMark() == L"." ? L"," : L".";
}

CUserNumberSymbols::CUserNumberSymbols(const wchar_t* decimalMark,
                                       const wchar_t* thousandsSeparator)
    : m_decimalMark(UserSymbol(LOCALE_SDECIMAL)),
      m_thousandsSeparator(UserSymbol(LOCALE_STHOUSAND)) {
    // Without both old symbols there would be nothing to put back, so nothing is written and
    // Applied() stays false; the destructor makes the same check.
    if (m_decimalMark.empty() || m_thousandsSeparator.empty()) {
        return;
    }
    // The thousands separator first, so the two are never the same.
    m_applied = SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, L" ") &&
                SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimalMark) &&
                SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousandsSeparator);
}

CUserNumberSymbols::~CUserNumberSymbols() {
    if (m_decimalMark.empty() || m_thousandsSeparator.empty()) {
        return;
    }
    // The space keeps the pair distinct here too: going from "," and "." back to "." and ",",
    // writing the mark first would briefly make both ".".
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, L" ");
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, m_decimalMark.c_str());
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, m_thousandsSeparator.c_str());
}
