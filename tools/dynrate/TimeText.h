#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>

// A time in 100 ns units as milliseconds with all four decimals ("-12.3456"), exact.
std::string FormatMilliseconds(REFERENCE_TIME time);

// A time in 100 ns units as seconds, as few digits as it needs ("1.5s").
std::string FormatSeconds(REFERENCE_TIME time);

// Parses "2s", "2.5s", "1500ms" or a bare number of seconds into 100 ns units; false for
// anything else, a negative time included.
bool ParseTimeText(const std::string& text, REFERENCE_TIME* time);
