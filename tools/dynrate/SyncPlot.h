#pragma once
#include "dynrate/SvgText.h"
#include "dynrate/SyncFigures.h"

// Room the sync panel takes below the time line's plot.
constexpr double kSyncPanelHeight = 250;

// Where the panel goes: its left edge and width (those of the plot above), the top of its
// room, and the output time (s) its horizontal axis spans.
struct SyncPanelPlace {
    double left;
    double top;
    double width;
    double outputSeconds;
};

// The offset between sound and picture (sound minus picture, ms) over output time, with
// the zero line; the vertical axis is symmetric about zero and holds every offset.
void AddSyncPanel(CSvgText* svg, const SyncPanelPlace& place, const SyncFigures& sync);
