#pragma once
#include <string>
#include <utility>
#include <vector>

// A rectangle of dynrate's plot, in picture coordinates.
struct PlotRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The shapes of dynrate's SVG plot that the tests check, read back.
struct PlotShapes {
    PlotRect frame;                                // the plot area's outline
    std::vector<std::pair<double, double>> points; // the time line, in order
    std::vector<PlotRect> inputGaps;               // bands over gaps of the clip's own
    std::vector<PlotRect> skippedFrames;           // bands over frames skipped upstream
    // With sound: its time line, and the panel of the offset below the plot with its line.
    std::vector<std::pair<double, double>> audioPoints;
    std::vector<PlotRect> offsetPanels;
    std::vector<std::pair<double, double>> offsetPoints;
};

PlotShapes ReadPlotShapes(const std::string& svg);
