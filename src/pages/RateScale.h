#pragma once
#include <string>

// The rate-control page's trackbar scale: linear in two pieces, 0.01x to 1x on positions
// 1 to 100 and 1x to 10x on positions 100 to 190.
const int RateTrackbarFirst = 1;
const int RateTrackbarLast = 190;
// Ticks between the automatic first and last ones, under the ".5x", "1x" and "2x" marks.
const int RateTrackbarTicks[] = {50, 100, 110};
// Positions named by the marks of the scale text under the trackbar, in text order.
const int RateScaleMarkPositions[] = {1, 50, 100, 110, 190};

// Truncated, not rounded: 0.29 lies just below 29 hundredths and gives 28.
int TrackbarPositionOfRate(double rate);
double RateOfTrackbarPosition(int position);

// The rate as the edit box shows it, "%.2f".
std::string FormatRate(double rate);
