/*
 * Draws a finished run as an SVG chart with input time across and output time upwards.
 * WritePlotFile first finds the largest times, from which TickStep sets the axis ranges, and
 * everything after that is placed through the x and y mappings. The elements are collected in one
 * string, and the file is opened only when that is complete. SVG paints later elements over
 * earlier ones, so the order of the add calls is also the stacking order: bands, grid, curve, then
 * marks and legend.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "dynrate/MessageText.h"
#include "dynrate/RunRecord.h"

namespace {

// Sizes are in SVG user units. The margins leave a plot area of 1000 - 80 - 250 = 670 by 600 - 60
// - 70 = 470.
constexpr double kWidth = 1000;
constexpr double kHeight = 600;
constexpr double kLeft = 80;
constexpr double kRight = 250; // room for the legend
constexpr double kTop = 60;
constexpr double kBottom = 70;
const char* const kBandColours[] = {"#dbe9f6", "#fde9c9", "#dff3df", "#f3dff1"};

double Seconds(REFERENCE_TIME time) {
    return static_cast<double>(time) / 1.0e7;
}

// A step of 1, 2 or 5 times a power of ten that gives about six ticks.
double TickStep(double span) {
    // The lower limit keeps log10 away from 0 when a run has no timed samples. For a span of 10,
    // raw is 1.67 and power 1; factor 1 is too small, so the step is 2.
    const double raw = std::max(span, 1e-3) / 6.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    // Reached when raw lies above 5 times the power: a span of 40 gives raw 6.67 and a step of 10.
    return 10.0 * power;
}

std::string Number(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 80.0 prints as 80 and the
    // rounding error of a summed tick such as 0.30000000000000004 disappears.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Needed for text from outside the chart, where a bare & or < would make the SVG malformed.
// Working character by character keeps the & of an inserted entity from being escaped again.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Samples in a row that played at one rate.
struct Segment {
    double rate;
    double inputStart;
    double inputStop;
};

std::vector<Segment> RateSegments(const std::vector<TimelineEntry>& samples) {
    std::vector<Segment> segments;
    for (const TimelineEntry& entry : samples) {
        if (!entry.input.hasTimes) {
            continue;
        }
        const double start = Seconds(entry.input.start);
        const double stop = Seconds(entry.input.stop);
        // Only the last segment is compared, so going back to an earlier rate opens a new one:
        // rates 1, 2, 1 give three segments. Samples without input times are passed over and do
        // not split a segment.
        if (segments.empty() || segments.back().rate != entry.rate) {
            segments.push_back({entry.rate, start, stop});
        } else {
            segments.back().inputStop = stop;
        }
    }
    return segments;
}

} // namespace

bool WritePlotFile(const std::wstring& path, const RunRecord& run, std::string* error) {
    double maxInput = 0.0;
    double maxOutput = 0.0;
    for (const TimelineEntry& entry : run.samples) {
        // The same condition selects the points of the curve below, so the axes are sized by the
        // samples that are drawn.
        if (entry.input.hasTimes && entry.output.hasTimes) {
            maxInput = std::max(maxInput, Seconds(entry.input.stop));
            maxOutput = std::max(maxOutput, Seconds(entry.output.stop));
        }
    }
    const double xStep = TickStep(maxInput);
    const double yStep = TickStep(maxOutput);
    // Rounds the range up to a whole number of steps: 9.5 s with a step of 2 gives 10. With no
    // timed samples the ceil term is 0, and taking at least one step keeps x from dividing by
    // zero.
    const double xMax = std::max(xStep, std::ceil(maxInput / xStep) * xStep);
    const double yMax = std::max(yStep, std::ceil(maxOutput / yStep) * yStep);
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    const auto x = [&](double seconds) { return kLeft + seconds / xMax * plotWidth; };
    // SVG's y grows downwards, so time is subtracted from the bottom edge: 0 lands at 530 and yMax
    // at 60.
    const auto y = [&](double seconds) { return kTop + plotHeight - seconds / yMax * plotHeight; };

    std::string svg;
    const auto add = [&svg](const std::string& text) { svg += text + "\n"; };
    add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
        Number(kHeight) + "\" font-family=\"sans-serif\" font-size=\"13\">");
    add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
    add("<text x=\"" + Number(kLeft) +
        "\" y=\"28\" font-size=\"17\" font-weight=\"bold\">"
        "Rate control time line: " +
        Escaped(run.clip) + "</text>");

    // Rate segments: shaded bands over their input times, labelled with the rate.
    const std::vector<Segment> segments = RateSegments(run.samples);
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const double left = x(segment.inputStart);
        // At least one unit wide, so that a very short segment still shows.
        const double width = std::max(1.0, x(segment.inputStop) - left);
        // The four colours repeat, so the fifth segment looks like the first; the label tells
        // their rates apart.
        add("<rect x=\"" + Number(left) + "\" y=\"" + Number(kTop) + "\" width=\"" + Number(width) +
            "\" height=\"" + Number(plotHeight) + "\" fill=\"" + kBandColours[i % 4] + "\"/>");
        add("<text x=\"" + Number(left + width / 2) + "\" y=\"" + Number(kTop + 18) +
            "\" text-anchor=\"middle\" font-weight=\"bold\">" + Number(segment.rate) + "x</text>");
    }

    // Grid, ticks and axis labels.
    for (double t = 0; t <= xMax + xStep / 2; t += xStep) {
        add("<line x1=\"" + Number(x(t)) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(x(t)) +
            "\" y2=\"" + Number(kTop + plotHeight) + "\" stroke=\"#cccccc\"/>");
        add("<text x=\"" + Number(x(t)) + "\" y=\"" + Number(kTop + plotHeight + 18) +
            "\" text-anchor=\"middle\">" + Number(t) + "</text>");
    }
    for (double t = 0; t <= yMax + yStep / 2; t += yStep) {
        add("<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y(t)) + "\" x2=\"" +
            Number(kLeft + plotWidth) + "\" y2=\"" + Number(y(t)) + "\" stroke=\"#cccccc\"/>");
        add("<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(y(t) + 4) +
            "\" text-anchor=\"end\">" + Number(t) + "</text>");
    }
    add("<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" +
        Number(plotWidth) + "\" height=\"" + Number(plotHeight) +
        "\" fill=\"none\" stroke=\"black\"/>");
    add("<text x=\"" + Number(kLeft + plotWidth / 2) + "\" y=\"" + Number(kHeight - 22) +
        "\" text-anchor=\"middle\">input (clip) time, s</text>");
    add("<text transform=\"translate(22 " + Number(kTop + plotHeight / 2) +
        ") rotate(-90)\" text-anchor=\"middle\">output (playback) time, s</text>");

    // Normal speed for comparison, then the time line itself.
    const double diagonal = std::min(xMax, yMax);
    add("<line x1=\"" + Number(x(0)) + "\" y1=\"" + Number(y(0)) + "\" x2=\"" +
        Number(x(diagonal)) + "\" y2=\"" + Number(y(diagonal)) +
        "\" stroke=\"#888888\" stroke-dasharray=\"6 4\"/>");
    std::string points;
    for (const TimelineEntry& entry : run.samples) {
        if (entry.input.hasTimes && entry.output.hasTimes) {
            // Both ends of each sample become points, so a gap between two samples appears as a
            // straight piece joining them.
            points += Number(x(Seconds(entry.input.start))) + "," +
                      Number(y(Seconds(entry.output.start))) + " " +
                      Number(x(Seconds(entry.input.stop))) + "," +
                      Number(y(Seconds(entry.output.stop))) + " ";
        }
    }
    add("<polyline points=\"" + points +
        "\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"2.5\"/>");

    // Quality messages: ticks below the plot at the input time they went upstream.
    for (const REFERENCE_TIME time : run.qualityMessageTimes) {
        // A time beyond the axis is drawn at the right edge instead of running into the legend.
        const double at = x(std::min(Seconds(time), xMax));
        add("<line x1=\"" + Number(at) + "\" y1=\"" + Number(kTop + plotHeight - 10) + "\" x2=\"" +
            Number(at) + "\" y2=\"" + Number(kTop + plotHeight) +
            "\" stroke=\"#d03030\" stroke-width=\"1.5\"/>");
    }

    // Legend.
    const double legendX = kLeft + plotWidth + 20;
    double legendY = kTop + 10;
    // Captures legendY by reference and advances it only after drawing. The swatch argument is
    // built before the call, so swatch and text share a row: the first at 70, the next at 94.
    const auto legendLine = [&](const std::string& swatch, const std::string& text) {
        add(swatch);
        add("<text x=\"" + Number(legendX + 34) + "\" y=\"" + Number(legendY + 4) + "\">" + text +
            "</text>");
        legendY += 24;
    };
    legendLine("<line x1=\"" + Number(legendX) + "\" y1=\"" + Number(legendY) + "\" x2=\"" +
                   Number(legendX + 26) + "\" y2=\"" + Number(legendY) +
                   "\" stroke=\"#1f5fbf\" stroke-width=\"2.5\"/>",
               "the time line");
    legendLine("<line x1=\"" + Number(legendX) + "\" y1=\"" + Number(legendY) + "\" x2=\"" +
                   Number(legendX + 26) + "\" y2=\"" + Number(legendY) +
                   "\" stroke=\"#888888\" stroke-dasharray=\"6 4\"/>",
               "normal speed, 1x");
    legendLine("<rect x=\"" + Number(legendX) + "\" y=\"" + Number(legendY - 8) +
                   "\" width=\"26\" height=\"16\" fill=\"" + kBandColours[0] + "\"/>",
               "a rate segment");
    legendLine("<line x1=\"" + Number(legendX + 13) + "\" y1=\"" + Number(legendY - 8) +
                   "\" x2=\"" + Number(legendX + 13) + "\" y2=\"" + Number(legendY + 8) +
                   "\" stroke=\"#d03030\" stroke-width=\"1.5\"/>",
               "quality message (" + std::to_string(run.qualityMessageTimes.size()) + ")");
    // Uses the row that the four legend lines left free, 70 + 4 * 24 = 166.
    add("<text x=\"" + Number(legendX) + "\" y=\"" + Number(legendY + 4) +
        "\">frames skipped: " + std::to_string(run.framesSkipped) + "</text>");
    add("</svg>");

    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
        *error =
            "cannot write " + NarrowText(path) + ": check that its folder exists and is writable";
        return false;
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    // Closed even after a short write, so the handle is not leaked; the result counts because
    // buffered data may reach the disk only now.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write all of " + NarrowText(path);
        return false;
    }
    return true;
}
