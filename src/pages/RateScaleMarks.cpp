#include "pages/RateScaleMarks.h"

#include <commctrl.h>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pages/RateScale.h"

namespace {

std::vector<std::string> MarksOf(HWND scale) {
    char text[128] = {};
    GetWindowTextA(scale, text, sizeof text);
    std::istringstream words(text);
    std::vector<std::string> marks;
    for (std::string mark; words >> mark;) {
        marks.push_back(mark);
    }
    return marks;
}

// The trackbar is linear in its positions: its lowest and highest tick give the pixel
// of every position, in the trackbar's client coordinates.
struct PixelScale {
    double origin = 0; // pixel of position 0
    double step = 0;   // pixels per position
};

bool ScaleOf(HWND trackbar, PixelScale* scale) {
    const LRESULT ticks = SendMessageW(trackbar, TBM_GETNUMTICS, 0, 0);
    LRESULT low = -1, high = -1, lowPixel = 0, highPixel = 0;
    // The first and last ticks are the trackbar's own; the others are indexed from 0.
    for (LRESULT i = 0; i + 2 < ticks; ++i) {
        const auto tick = static_cast<WPARAM>(i);
        const LRESULT position = SendMessageW(trackbar, TBM_GETTIC, tick, 0);
        const LRESULT pixel = SendMessageW(trackbar, TBM_GETTICPOS, tick, 0);
        if (position < 0 || pixel < 0) {
            continue;
        }
        if (low < 0 || position < low) {
            low = position;
            lowPixel = pixel;
        }
        if (high < 0 || position > high) {
            high = position;
            highPixel = pixel;
        }
    }
    if (low < 0 || high <= low) {
        return false;
    }
    scale->step = static_cast<double>(highPixel - lowPixel) / static_cast<double>(high - low);
    scale->origin = static_cast<double>(lowPixel) - scale->step * static_cast<double>(low);
    return true;
}

} // namespace

void DrawRateScaleMarks(const DRAWITEMSTRUCT& item, HWND trackbar) {
    HDC dc = item.hDC;
    const RECT area = item.rcItem;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    const LRESULT font = SendMessageW(item.hwndItem, WM_GETFONT, 0, 0);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(item.hwndItem) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);

    const std::vector<std::string> marks = MarksOf(item.hwndItem);
    PixelScale scale;
    const size_t markCount = sizeof RateScaleMarkPositions / sizeof RateScaleMarkPositions[0];
    if (marks.size() != markCount || !ScaleOf(trackbar, &scale)) {
        // Without ticks to go by, the text as it is.
        char text[128] = {};
        GetWindowTextA(item.hwndItem, text, sizeof text);
        RECT textArea = area;
        DrawTextA(dc, text, -1, &textArea, DT_LEFT | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        return;
    }
    // Each mark centred under its position; neighbours too close for that ("1x" and "2x")
    // move apart until a space separates them; all inside the control.
    SIZE space = {};
    GetTextExtentPoint32A(dc, " ", 1, &space);
    std::vector<LONG> lefts(markCount), widths(markCount);
    for (size_t i = 0; i < markCount; ++i) {
        POINT centre = {std::lround(scale.origin + scale.step * RateScaleMarkPositions[i]), 0};
        MapWindowPoints(trackbar, item.hwndItem, &centre, 1);
        SIZE extent = {};
        GetTextExtentPoint32A(dc, marks[i].c_str(), static_cast<int>(marks[i].size()), &extent);
        widths[i] = extent.cx;
        lefts[i] = centre.x - extent.cx / 2;
    }
    for (size_t i = 1; i < markCount; ++i) {
        const LONG overlap = lefts[i - 1] + widths[i - 1] + space.cx - lefts[i];
        if (overlap > 0) {
            lefts[i - 1] -= overlap / 2;
            lefts[i] += overlap - overlap / 2;
        }
    }
    for (size_t i = 0; i < markCount; ++i) {
        LONG left = lefts[i];
        if (left + widths[i] > area.right) {
            left = area.right - widths[i];
        }
        if (left < area.left) {
            left = area.left;
        }
        TextOutA(dc, left, area.top, marks[i].c_str(), static_cast<int>(marks[i].size()));
    }
    SelectObject(dc, oldFont);
}
