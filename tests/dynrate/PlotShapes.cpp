/*
 * Reads shapes back out of dynrate's SVG by plain text search, without an XML parser. ElementsWith
 * picks the lines that contain a marker, AttributeText cuts values out of them, and ReadPlotShapes
 * does this once per kind of shape. It relies on each element standing on one line with
 * double-quoted attributes. Shapes that are not found leave empty lists or a zero rectangle.
 */
#include "dynrate/PlotShapes.h"

#include <cstdlib>
#include <sstream>

namespace {

// The elements, one a line as dynrate writes them, that contain `marker`.
std::vector<std::string> ElementsWith(const std::string& svg, const std::string& marker) {
    std::vector<std::string> elements;
    std::istringstream lines(svg);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(marker) != std::string::npos) {
            elements.push_back(line);
        }
    }
    return elements;
}

std::string AttributeText(const std::string& element, const std::string& name) {
    // The leading space makes the whole name match: without it, "width" would also be found inside
    // "stroke-width".
    const std::string key = " " + name + "=\"";
    const size_t start = element.find(key);
    if (start == std::string::npos) {
        return std::string();
    }
    const size_t valueStart = start + key.size();
    return element.substr(valueStart, element.find('"', valueStart) - valueStart);
}

PlotRect ReadRect(const std::string& element) {
    PlotRect rect;
    // A missing attribute comes back as an empty string, which strtod turns into 0.
    rect.x = std::strtod(AttributeText(element, "x").c_str(), nullptr);
    rect.y = std::strtod(AttributeText(element, "y").c_str(), nullptr);
    rect.width = std::strtod(AttributeText(element, "width").c_str(), nullptr);
    rect.height = std::strtod(AttributeText(element, "height").c_str(), nullptr);
    return rect;
}

std::vector<PlotRect> RectsWith(const std::string& svg, const std::string& marker) {
    std::vector<PlotRect> rects;
    for (const std::string& element : ElementsWith(svg, marker)) {
        // The marker may also occur in other elements, so the line must begin as a rect.
        if (element.rfind("<rect ", 0) == 0) {
            rects.push_back(ReadRect(element));
        }
    }
    return rects;
}

// The points of the first polyline that contains `marker`.
std::vector<std::pair<double, double>> PolylinePoints(const std::string& svg,
                                                      const std::string& marker) {
    std::vector<std::pair<double, double>> result;
    const std::vector<std::string> lines = ElementsWith(svg, marker);
    if (lines.empty()) {
        return result;
    }
    std::istringstream points(AttributeText(lines.front(), "points"));
    double x = 0;
    double y = 0;
    char comma = 0;
    // Reads pairs written as "x,y x,y" and stops at the end of the text or at the first part that
    // is not a number.
    while (points >> x >> comma >> y) {
        result.emplace_back(x, y);
    }
    return result;
}

} // namespace

PlotShapes ReadPlotShapes(const std::string& svg) {
    PlotShapes shapes;
    const std::vector<PlotRect> frames = RectsWith(svg, "fill=\"none\" stroke=\"black\"");
    if (!frames.empty()) {
        shapes.frame = frames.front();
    }
    // This marker fits any polyline, and the first one wins, so the picture's time line has to
    // come before the others in the SVG.
    shapes.points = PolylinePoints(svg, "<polyline ");
    shapes.audioPoints = PolylinePoints(svg, "class=\"audio-time-line\"");
    shapes.offsetPanels = RectsWith(svg, "class=\"offset-panel\"");
    shapes.offsetPoints = PolylinePoints(svg, "class=\"sync-offset\"");
    shapes.inputGaps = RectsWith(svg, "class=\"input-gap\"");
    shapes.skippedFrames = RectsWith(svg, "class=\"skipped-frames\"");
    return shapes;
}
