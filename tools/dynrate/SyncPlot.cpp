/*
 * Draws the offset of sound against picture as one SVG panel. A first pass over the points finds
 * the largest offset, which sets the vertical range; the x and y lambdas then turn seconds and
 * milliseconds into drawing coordinates for all that follows. Grid and labels go in first, then
 * the frame, the curve and the captions, since later SVG shapes cover earlier ones.
 */
#include "dynrate/SyncPlot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dynrate/PlotTicks.h"

namespace {

constexpr double kPanelGap = 30;      // from the top of the room to the panel
constexpr double kPanelHeight = 160;  // the panel itself
constexpr double kMinimumRangeMs = 1; // an axis for offsets that are all zero
const char kOffsetStroke[] = "stroke=\"#b03060\" stroke-width=\"1.5\"";

// 100 ns units, 10000 to the millisecond: 25000 gives 2.5.
double Milliseconds(REFERENCE_TIME time) {
    return static_cast<double>(time) / 10000.0;
}

} // namespace

void AddSyncPanel(CSvgText* svg, const SyncPanelPlace& place, const SyncFigures& sync) {
    const double top = place.top + kPanelGap;
    const double bottom = top + kPanelHeight;
    // Without any output time the division in x() would be by zero, so the axis then spans one
    // second.
    const double xMax = place.outputSeconds > 0 ? place.outputSeconds : 1.0;
    double range = kMinimumRangeMs;
    for (const SyncPoint& point : sync.points) {
        range = std::max(range, std::abs(Milliseconds(point.Offset())));
    }
    const double yStep = TickStep(2 * range);
    // Rounding up to whole steps puts both ends of the axis on a grid line: with a step of 5, a
    // range of 12 becomes 15.
    range = std::ceil(range / yStep) * yStep;
    const auto x = [&](double seconds) { return place.left + seconds / xMax * place.width; };
    // SVG's y grows downwards, so +range lands at the top edge and zero halfway. With a range of
    // 10, an offset of 5 lies (10 - 5) / 20 * 160 = 40 below the top.
    const auto y = [&](double ms) { return top + (range - ms) / (2 * range) * kPanelHeight; };

    for (const double t : Ticks(xMax, TickStep(xMax))) {
        svg->Line(x(t), top, x(t), bottom, "stroke=\"#cccccc\"");
        svg->Text(x(t), bottom + 18, "text-anchor=\"middle\"", CSvgText::Number(t));
    }
    for (const double ms : Ticks(range, yStep, -range)) {
        svg->Line(place.left, y(ms), place.left + place.width, y(ms),
                  ms == 0 ? "stroke=\"#555555\"" : "stroke=\"#cccccc\"");
        svg->Text(place.left - 8, y(ms) + 4, "text-anchor=\"end\"", CSvgText::Number(ms));
    }
    svg->Rect(place.left, top, place.width, kPanelHeight,
              "class=\"offset-panel\" fill=\"none\" stroke=\"black\"");
    std::string points;
    for (const SyncPoint& point : sync.points) {
        const double seconds = static_cast<double>(point.audioOutput) / 1.0e7;
        // A sound time past the end of the axis is drawn at the right edge instead of outside the
        // panel.
        points += CSvgText::Number(x(std::min(seconds, xMax))) + "," +
                  CSvgText::Number(y(Milliseconds(point.Offset()))) + " ";
    }
    svg->Raw("<polyline class=\"sync-offset\" points=\"" + points + "\" fill=\"none\" " +
             kOffsetStroke + "/>");
    svg->Text(place.left + place.width / 2, bottom + 40, "text-anchor=\"middle\"",
              "output (playback) time, s");
    svg->Raw("<text transform=\"translate(22 " + CSvgText::Number(top + kPanelHeight / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">sound - picture, ms</text>");
    svg->Text(place.left + place.width + 20, top + 14, "font-size=\"11\"",
              "Offset of the sound from the");
    svg->Text(place.left + place.width + 20, top + 28, "font-size=\"11\"",
              "picture: above 0 the sound is late.");
}
