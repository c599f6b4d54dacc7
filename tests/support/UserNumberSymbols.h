#pragma once
#include <windows.h>

#include <string>

// The user's decimal mark now, as the platform's number conversions use it.
std::wstring UserDecimalMark();

// The mark of the other common number format: ',' where the user writes '.', else '.'.
std::wstring OtherDecimalMark();

// Sets the user's decimal and thousands symbols for the object's lifetime, as the regional
// settings do (the user's profile, so other programs of the prefix see them too), and puts
// the user's own symbols back when it goes.
class CUserNumberSymbols {
public:
    CUserNumberSymbols(const wchar_t* decimalMark, const wchar_t* thousandsSeparator);
    ~CUserNumberSymbols();
    CUserNumberSymbols(const CUserNumberSymbols&) = delete;
    CUserNumberSymbols& operator=(const CUserNumberSymbols&) = delete;

    // Whether both symbols were set.
    bool Applied() const { return m_applied; }

private:
    std::wstring m_decimalMark;
    std::wstring m_thousandsSeparator;
    bool m_applied = false;
};
