/*
 * Turns a finished run into one SVG picture and writes it to disk. The scale is fixed first, from
 * the latest input and output times in the run, and that one frame is handed to each drawing step,
 * so bands, grid, lines and ticks share the same coordinates. The steps append to a single SVG
 * text in which later elements cover earlier ones, so their order is the stacking order. Sound
 * adds a second time line, a legend entry and a panel below the plot. The result given to the
 * caller is that of the final file write.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "dynrate/InputGaps.h"
#include "dynrate/MessageText.h"
#include "dynrate/PlotTicks.h"
#include "dynrate/RunRecord.h"
#include "dynrate/SvgText.h"
#include "dynrate/SyncPlot.h"

namespace {

// In SVG user units. The margins leave a plot area of 1000 - 80 - 250 = 670 by 600 - 60 - 70 =
// 470.
constexpr double kWidth = 1000;
constexpr double kHeight = 600;
constexpr double kLeft = 80;
constexpr double kRight = 250; // room for the legend
constexpr double kTop = 60;
constexpr double kBottom = 70;
// AddRateBands picks from these with i % 4, so the divisor has to change with the number of
// colours. A fifth segment takes the first colour again.
const char* const kBandColours[] = {"#dbe9f6", "#fde9c9", "#dff3df", "#f3dff1"};
const char kTimeLineStroke[] = "stroke=\"#1f5fbf\" stroke-width=\"2.5\"";
// Dashed, so the picture's line shows where the two lie on each other.
const char kAudioLineStroke[] = "stroke=\"#e07b00\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\"";
const char kNormalSpeedStroke[] = "stroke=\"#888888\" stroke-dasharray=\"6 4\"";
const char kQualityStroke[] = "stroke=\"#d03030\" stroke-width=\"1.5\"";
const char kSkippedFill[] = "fill=\"#d03030\" fill-opacity=\"0.2\"";
const char kInputGapFill[] = "fill=\"#606060\" fill-opacity=\"0.25\"";

using Svg = CSvgText;

// REFERENCE_TIME counts units of 100 ns, so 25000000 becomes 2.5.
double Seconds(REFERENCE_TIME time) {
    return static_cast<double>(time) / 1.0e7;
}

// The plot area and how input (x) and output (y) times in seconds map into it.
struct PlotFrame {
    // X and Y divide by xMax and yMax, so neither may be zero.
    double xMax = 1.0;
    double yMax = 1.0;
    double xStep = 1.0;
    double yStep = 1.0;
    double width = kWidth - kLeft - kRight;
    double height = kHeight - kTop - kBottom;

    // With xMax at 10, second 5 lands at 80 + 0.5 * 670 = 415.
    double X(double seconds) const { return kLeft + seconds / xMax * width; }
    // SVG's y grows downwards, so the value is taken off the bottom edge: 0 lies at 60 + 470 = 530
    // and yMax at 60.
    double Y(double seconds) const { return kTop + height - seconds / yMax * height; }
};

// The axes end at the latest times that played, of the picture and of the sound.
PlotFrame FrameFor(const RunRecord& run) {
    double maxInput = 0.0;
    double maxOutput = 0.0;
    for (const TimelineEntry& entry : run.samples) {
        // A sample that lacks either time is not drawn on the line, so it must not stretch the
        // axes.
        if (entry.input.hasTimes && entry.output.hasTimes) {
            maxInput = std::max(maxInput, Seconds(entry.input.stop));
            maxOutput = std::max(maxOutput, Seconds(entry.output.stop));
        }
    }
    // Entry i of the map belongs to input i of the sound, so the map must keep the inputs' order
    // and not be longer.
    for (size_t i = 0; i < run.audioMap.size(); ++i) {
        if (run.audioMap[i].hasTimes) {
            maxInput = std::max(maxInput, Seconds(run.audio.inputs[i].times.stop));
            maxOutput = std::max(maxOutput, Seconds(run.audioMap[i].stop));
        }
    }
    PlotFrame frame;
    // Without a usable time the axis runs to 1 second, which keeps the divisions in X and Y valid.
    frame.xMax = maxInput > 0.0 ? maxInput : 1.0;
    frame.yMax = maxOutput > 0.0 ? maxOutput : 1.0;
    frame.xStep = TickStep(frame.xMax);
    frame.yStep = TickStep(frame.yMax);
    return frame;
}

// Samples in a row that played at one rate.
struct Segment {
    double rate;
    double inputStart;
    double inputStop;
};

// Lengthens the last segment while the rate stays equal. Rates 1, 1, 2, 1 give three segments, as
// a rate that comes back opens a new one. Samples without input times are passed over and do not
// break a segment, and a gap between two samples of equal rate lies inside it.
std::vector<Segment> RateSegments(const std::vector<TimelineEntry>& samples) {
    std::vector<Segment> segments;
    for (const TimelineEntry& entry : samples) {
        if (!entry.input.hasTimes) {
            continue;
        }
        const double start = Seconds(entry.input.start);
        const double stop = Seconds(entry.input.stop);
        // The rates are compared exactly, so even a tiny difference starts a new segment.
        if (segments.empty() || segments.back().rate != entry.rate) {
            segments.push_back({entry.rate, start, stop});
        } else {
            segments.back().inputStop = stop;
        }
    }
    return segments;
}

// Shaded bands over the input times of each rate, labelled with the rate.
void AddRateBands(Svg* svg, const PlotFrame& frame, const RunRecord& run) {
    const std::vector<Segment> segments = RateSegments(run.samples);
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const double left = frame.X(segment.inputStart);
        // At least one unit wide, so that a very short segment stays visible and the width cannot
        // turn negative, which SVG does not allow.
        const double width = std::max(1.0, frame.X(segment.inputStop) - left);
        svg->Rect(left, kTop, width, frame.height,
                  std::string("fill=\"") + kBandColours[i % 4] + "\"");
        svg->Text(left + width / 2, kTop + 18, "text-anchor=\"middle\" font-weight=\"bold\"",
                  Svg::Number(segment.rate) + "x");
    }
}

// Frames missing from the input, shaded over the gap and labelled with their number. There
// the output goes on (at 1x and above the filter closes the gap), so the line runs flat.
void AddGapBands(Svg* svg, const PlotFrame& frame, const RunRecord& run) {
    // Starts at 1 because a gap is measured from the sample before it.
    for (size_t i = 1; i < run.samples.size(); ++i) {
        const long frames = MissingFramesBefore(run.samples, i);
        if (frames == 0) {
            continue;
        }
        // This one answer picks class, fill and label, so the three agree.
        const bool skipped = SkipAskedBefore(run.samples, i, run.qualityMessageTimes);
        const double left = frame.X(Seconds(run.samples[i - 1].input.stop));
        const double width = std::max(1.0, frame.X(Seconds(run.samples[i].input.start)) - left);
        svg->Rect(left, kTop, width, frame.height,
                  std::string(skipped ? "class=\"skipped-frames\" " : "class=\"input-gap\" ") +
                      (skipped ? kSkippedFill : kInputGapFill));
        // Sits 18 units below the rate label, so that the two do not collide where a gap lies in a
        // rate band.
        svg->Text(left + width / 2, kTop + 36, "text-anchor=\"middle\" font-size=\"11\"",
                  std::to_string(frames) + (skipped ? " skipped" : "-frame gap"));
    }
}

void AddGridAndAxes(Svg* svg, const PlotFrame& frame) {
    for (const double t : Ticks(frame.xMax, frame.xStep)) {
        svg->Line(frame.X(t), kTop, frame.X(t), kTop + frame.height, "stroke=\"#cccccc\"");
        svg->Text(frame.X(t), kTop + frame.height + 18, "text-anchor=\"middle\"", Svg::Number(t));
    }
    for (const double t : Ticks(frame.yMax, frame.yStep)) {
        svg->Line(kLeft, frame.Y(t), kLeft + frame.width, frame.Y(t), "stroke=\"#cccccc\"");
        svg->Text(kLeft - 8, frame.Y(t) + 4, "text-anchor=\"end\"", Svg::Number(t));
    }
    // Has no fill, as a filled rectangle would cover the bands and the grid drawn before it.
    svg->Rect(kLeft, kTop, frame.width, frame.height, "fill=\"none\" stroke=\"black\"");
    svg->Text(kLeft + frame.width / 2, kHeight - 22, "text-anchor=\"middle\"",
              "input (clip) time, s");
    // The label is moved to its place and then turned about that point, so it carries a transform
    // in place of the x and y that Text writes.
    svg->Raw("<text transform=\"translate(22 " + Svg::Number(kTop + frame.height / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">output (playback) time, s</text>");
}

// Normal speed for comparison, then the time line itself.
void AddTimeLine(Svg* svg, const PlotFrame& frame, const RunRecord& run) {
    // The shorter axis ends the line, which keeps it inside the plot. With xMax 10 and yMax 5 it
    // runs to 5,5, at half the width and the full height, so it is not at 45 degrees when the
    // scales differ.
    const double diagonal = std::min(frame.xMax, frame.yMax);
    svg->Line(frame.X(0), frame.Y(0), frame.X(diagonal), frame.Y(diagonal), kNormalSpeedStroke);
    std::string points;
    for (const TimelineEntry& entry : run.samples) {
        if (entry.input.hasTimes && entry.output.hasTimes) {
            // Each sample adds two corners, its start and its stop, so the polyline also joins one
            // sample's stop to the next one's start across a gap.
            points += Svg::Number(frame.X(Seconds(entry.input.start))) + "," +
                      Svg::Number(frame.Y(Seconds(entry.output.start))) + " " +
                      Svg::Number(frame.X(Seconds(entry.input.stop))) + "," +
                      Svg::Number(frame.Y(Seconds(entry.output.stop))) + " ";
        }
    }
    svg->Raw("<polyline points=\"" + points + "\" fill=\"none\" " + kTimeLineStroke + "/>");
}

// The sound's time line over the picture's: where the shared map puts each input
// sample.
void AddAudioTimeLine(Svg* svg, const PlotFrame& frame, const RunRecord& run) {
    std::string points;
    for (size_t i = 0; i < run.audioMap.size(); ++i) {
        const SampleTimes& input = run.audio.inputs[i].times;
        // Inputs without mapped times are passed over, and the line runs straight between their
        // neighbours.
        if (run.audioMap[i].hasTimes) {
            points += Svg::Number(frame.X(Seconds(input.start))) + "," +
                      Svg::Number(frame.Y(Seconds(run.audioMap[i].start))) + " " +
                      Svg::Number(frame.X(Seconds(input.stop))) + "," +
                      Svg::Number(frame.Y(Seconds(run.audioMap[i].stop))) + " ";
        }
    }
    svg->Raw("<polyline class=\"audio-time-line\" points=\"" + points + "\" fill=\"none\" " +
             kAudioLineStroke + "/>");
}

// Ticks below the plot at the input time each quality message went upstream.
void AddQualityTicks(Svg* svg, const PlotFrame& frame, const RunRecord& run) {
    for (const REFERENCE_TIME time : run.qualityMessageTimes) {
        // A message time beyond the axis is drawn at the right edge instead of outside the plot.
        const double at = frame.X(std::min(Seconds(time), frame.xMax));
        svg->Line(at, kTop + frame.height - 10, at, kTop + frame.height, kQualityStroke);
    }
}

void AddLegend(Svg* svg, const PlotFrame& frame, const RunRecord& run) {
    const double x = kLeft + frame.width + 20;
    double y = kTop + 10;
    // Writes the text beside the symbol just drawn and moves y down one row. As y is captured by
    // reference, a symbol must be drawn before its entry call, or it would land a row too low.
    const auto entry = [&](const std::string& text) {
        svg->Text(x + 34, y + 4, "", text);
        y += 24;
    };
    svg->Line(x, y, x + 26, y, kTimeLineStroke);
    entry(run.hasAudio ? "the picture's time line" : "the time line");
    if (run.hasAudio) {
        svg->Line(x, y, x + 26, y, kAudioLineStroke);
        entry("the sound's time line");
    }
    svg->Line(x, y, x + 26, y, kNormalSpeedStroke);
    entry("normal speed, 1x");
    svg->Rect(x, y - 8, 26, 16, std::string("fill=\"") + kBandColours[0] + "\"");
    entry("a rate segment");
    svg->Line(x + 13, y - 8, x + 13, y + 8, kQualityStroke);
    entry("quality message (" + std::to_string(run.qualityMessageTimes.size()) + ")");
    svg->Rect(x, y - 8, 26, 16, kSkippedFill);
    entry("frames skipped upstream (" + std::to_string(run.framesSkipped) + ")");
    svg->Rect(x, y - 8, 26, 16, kInputGapFill);
    entry("gap in the input (" + std::to_string(run.inputGapFrames) + " frames)");
    // Placed from the y that the last entry left, so the notes move down when the sound adds its
    // row.
    svg->Text(x, y + 4, "font-size=\"11\"", "Over a gap the line runs flat at 1x and");
    svg->Text(x, y + 18, "font-size=\"11\"", "above: the filter closes it, playback");
    svg->Text(x, y + 32, "font-size=\"11\"", "goes on with the next frame.");
}

bool WriteText(const std::wstring& path, const std::string& text, std::string* error) {
    // Binary mode keeps line feeds as they are; text mode on Windows would write CR LF.
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
        *error =
            "cannot write " + NarrowText(path) + ": check that its folder exists and is writable";
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closes the file even after a short write. The result counts because buffered bytes may fail
    // only when they are flushed here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write all of " + NarrowText(path);
        return false;
    }
    return true;
}

} // namespace

bool WritePlotFile(const std::wstring& path, const RunRecord& run, std::string* error) {
    const PlotFrame frame = FrameFor(run);
    // The sync panel starts at kHeight, so the picture grows by the panel's height when there is
    // sound.
    Svg svg(kWidth, run.hasAudio ? kHeight + kSyncPanelHeight : kHeight);
    // The background goes first, since it would hide anything drawn before it.
    svg.Raw("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
    svg.Text(kLeft, 28, "font-size=\"17\" font-weight=\"bold\"",
             "Rate control time line: " + run.clip);
    // Shading lies underneath, then the grid, then the lines and ticks. The gap fills are
    // translucent, so the rate bands show through them.
    AddRateBands(&svg, frame, run);
    AddGapBands(&svg, frame, run);
    AddGridAndAxes(&svg, frame);
    AddTimeLine(&svg, frame, run);
    if (run.hasAudio) {
        AddAudioTimeLine(&svg, frame, run);
    }
    AddQualityTicks(&svg, frame, run);
    AddLegend(&svg, frame, run);
    if (run.hasAudio) {
        // Passes yMax and not xMax because the panel runs over output time.
        AddSyncPanel(&svg, SyncPanelPlace{kLeft, kHeight, frame.width, frame.yMax}, run.sync);
    }
    return WriteText(path, svg.Finish(), error);
}
