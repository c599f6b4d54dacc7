#pragma once
#include <windows.h>

// Draws the owner-drawn scale text under the rate trackbar: each mark of the text
// (".01x", ".5x", ...) centred under the trackbar position it names, so the marks sit
// where their rates are whatever the widths of the font.
void DrawRateScaleMarks(const DRAWITEMSTRUCT& item, HWND trackbar);
