// The dynrate program end to end: its real executable, the filter from its DLL, the
// platform's filter graph manager (and file source and splitter for --input), checked
// through the time line it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "dynrate/HostOutput.h"
#include "dynrate/HostProcess.h"
#include "dynrate/HostTestSupport.h"
#include "dynrate/PlotShapes.h"
#include "support/TestMedia.h"

namespace {

// In units of 100 ns: 10,000,000 units a second / 25 frames = 400,000, or 40 ms a frame.
constexpr REFERENCE_TIME kFrameTime = 400000; // the built-in clip: 25 fps
// 125 frames of 40 ms make a clip of 5 s, the length that the durations expected below are worked
// out from.
constexpr long kClipFrames = 125;
// One millisecond in the same 100 ns units.
constexpr REFERENCE_TIME kMs = 10000;

// The rate appears twice, as text for the command line and as a number for the expected times; the
// two must name the same rate.
struct RateCase {
    const wchar_t* rate;
    double value;
    bool asksToSkipFrames; // above 3 the filter sends quality messages upstream
};

class HostRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(HostRateTest, EverySampleIsRetimedAndTheOutputLastsInputOverRate) {
    // The expected times are computed from the frame index and the rate alone. At 2x frame 3
    // enters at 1,200,000 and must leave at 600,000, and the 50,000,000 units of the clip must
    // become 25,000,000.
    const RateCase& param = GetParam();
    const HostOutput output = PlayOk(std::wstring(L"--rate ") + param.rate);

    // The graph's seeking reaches the source through the filter, which converts it.
    EXPECT_EQ(output.graphDuration,
              static_cast<REFERENCE_TIME>(kClipFrames * kFrameTime / param.value));
    // Stops the test on a wrong count. At 4x this also shows that the built-in clip delivers each
    // of its frames although the filter asks for fewer.
    ASSERT_EQ(output.samples.size(), static_cast<size_t>(kClipFrames));
    for (size_t i = 0; i < output.samples.size(); ++i) {
        const HostSample& sample = output.samples[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(sample.inStart, static_cast<REFERENCE_TIME>(i) * kFrameTime);
        EXPECT_EQ(sample.inStop, sample.inStart + kFrameTime);
        // Start and stop are each divided and cut to whole units on their own, instead of adding a
        // scaled length to the start, so no rounding error builds up along the clip.
        EXPECT_EQ(sample.outStart,
                  static_cast<REFERENCE_TIME>(static_cast<double>(sample.inStart) / param.value));
        EXPECT_EQ(sample.outStop,
                  static_cast<REFERENCE_TIME>(static_cast<double>(sample.inStop) / param.value));
        EXPECT_EQ(sample.rate, param.value);
    }
    EXPECT_EQ(output.playedSamples, kClipFrames);
    EXPECT_EQ(output.inputDuration, kClipFrames * kFrameTime);
    EXPECT_EQ(output.outputDuration,
              static_cast<REFERENCE_TIME>(static_cast<double>(output.inputDuration) / param.value));
    if (param.asksToSkipFrames) {
        // How many messages are sent is left open; only their presence above the threshold is
        // checked.
        EXPECT_GT(output.qualityMessages, 0);
    } else {
        EXPECT_EQ(output.qualityMessages, 0);
    }
}

// Powers of two divide the frame times without a remainder and are exact as doubles, which is what
// lets the test compare with EXPECT_EQ.
INSTANTIATE_TEST_SUITE_P(Rates, HostRateTest,
                         testing::Values(RateCase{L"2", 2.0, false}, RateCase{L"0.5", 0.5, false},
                                         RateCase{L"4", 4.0, true}));

TEST(HostTest, ScheduleChangesContinueTheOutputTimeLineWithoutAJump) {
    // Output (playback) times: 1 s at 1x covers clip 0-1 s, 1 s at 2x clip 1-3 s, and the
    // last 2 s of clip at 0.5x take 4 s.
    const HostOutput output = PlayOk(L"--schedule 0s=1,1s=2,2s=0.5");

    ASSERT_EQ(output.samples.size(), static_cast<size_t>(kClipFrames));
    for (size_t i = 0; i < output.samples.size(); ++i) {
        const HostSample& sample = output.samples[i];
        SCOPED_TRACE(i);
        // At 40 ms a frame, 1 s of clip is frames 0-24, the next 2 s are frames 25-74 and the last
        // 2 s are frames 75-124. Both changes fall on a frame start, so no frame has to be split
        // between two rates.
        const double expectedRate = i < 25 ? 1.0 : i < 75 ? 2.0 : 0.5;
        EXPECT_EQ(sample.rate, expectedRate);
        // Gives 40 ms at 1x, 20 ms at 2x and 80 ms at 0.5x.
        EXPECT_EQ(sample.outStop - sample.outStart,
                  static_cast<REFERENCE_TIME>(kFrameTime / expectedRate));
        if (i > 0) {
            // Exact equality: each frame starts where the one before it stopped, also across a
            // rate change, with neither a gap nor an overlap.
            EXPECT_EQ(sample.outStart, output.samples[i - 1].outStop);
        }
    }
    // 25 frames of 40 ms come before this one. The 50 frames of 20 ms that follow bring frame 75
    // to 2000 ms, and the final 50 of 80 ms bring the end to 6000 ms.
    EXPECT_EQ(output.samples[25].outStart, 1000 * kMs);
    EXPECT_EQ(output.samples[75].outStart, 2000 * kMs);
    EXPECT_EQ(output.inputDuration, 5000 * kMs);
    EXPECT_EQ(output.outputDuration, 6000 * kMs);
}

TEST(HostTest, AClockedRunPrintsTheSameTimeLineAsARunWithoutClock) {
    // Schedule times are output times: 100 ms at 2x holds 5 frames of 20 ms, so the change falls
    // in the middle of the 10 frames.
    const std::wstring arguments = L"--schedule 0s=2,100ms=0.5 --frames 10";
    const HostOutput unclocked = PlayOk(arguments);
    const HostOutput clocked = PlayOk(arguments + L" --clock");

    // Both counts are asserted before the loop, which indexes the two runs side by side.
    ASSERT_EQ(unclocked.samples.size(), 10u);
    ASSERT_EQ(clocked.samples.size(), unclocked.samples.size());
    for (size_t i = 0; i < unclocked.samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clocked.samples[i].inStart, unclocked.samples[i].inStart);
        EXPECT_EQ(clocked.samples[i].outStart, unclocked.samples[i].outStart);
        EXPECT_EQ(clocked.samples[i].outStop, unclocked.samples[i].outStop);
        EXPECT_EQ(clocked.samples[i].rate, unclocked.samples[i].rate);
    }
    // 5 frames at 2x, then 5 at 0.5x.
    EXPECT_EQ(unclocked.outputDuration, (5 * 20 + 5 * 80) * kMs);
}

TEST(HostTest, QuietPrintsTheSummaryOnly) {
    const HostOutput output = PlayOk(L"--rate 2 --quiet");

    EXPECT_TRUE(output.samples.empty());
    // Pins the length of the summary: a line added to it or taken away has to be changed here too.
    EXPECT_EQ(output.lineCount, 6);
    EXPECT_EQ(output.playedSamples, kClipFrames);
    EXPECT_EQ(output.outputDuration, kClipFrames * kFrameTime / 2);
}

// The parameter is the name of a test clip, turned into a full path by TestMediaPath.
class HostInputFileTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(HostInputFileTest, AFilePlaysThroughThePlatformSplitterAtTheRate) {
    const std::wstring clip = TestMediaPath(GetParam());
    // Without a path the command line would name no clip, so the test ends here.
    ASSERT_FALSE(clip.empty());
    const HostOutput output = PlayOk(L"--rate 2 --input " + Quoted(clip));

    ASSERT_EQ(output.graphLines.size(), 1u);
    // A result of 0 means that the line begins with this text. Only the start and the end of the
    // chain are checked, because the splitter and decoder between them depend on the clip.
    EXPECT_EQ(output.graphLines[0].find("graph: File Source -> "), 0u) << output.graphLines[0];
    EXPECT_NE(output.graphLines[0].find("-> Time probe -> QORL Video Dynamic Rate Control "
                                        "Filter -> Timeline sink"),
              std::string::npos)
        << output.graphLines[0];
    EXPECT_EQ(output.graphDuration, kTestClipFrames * kFrameTime / 2);
    ASSERT_EQ(output.samples.size(), static_cast<size_t>(kTestClipFrames));
    for (const HostSample& sample : output.samples) {
        SCOPED_TRACE(sample.index);
        // Worked out from the sample's own input time and not from its index, so the check does
        // not rely on how a container rounds its time stamps. The integer division drops a half
        // unit.
        EXPECT_EQ(sample.outStart, sample.inStart / 2);
        EXPECT_EQ(sample.outStop, sample.inStop / 2);
    }
    EXPECT_EQ(output.inputDuration, kTestClipFrames * kFrameTime);
    EXPECT_EQ(output.outputDuration, output.inputDuration / 2);
}

// Raw and compressed: the platform's splitter and decoder deliver uncompressed video.
INSTANTIATE_TEST_SUITE_P(Clips, HostInputFileTest,
                         testing::Values(L"yuy2.avi", L"rgb24.avi", L"mjpeg.avi", L"mpeg4.avi",
                                         L"h264.mp4", L"h264.mkv"));

// The axes of a plot end where its time line does: the latest input time on the right edge,
// the latest output time at the top.
void ExpectAxesEndAtTheData(const PlotShapes& plot) {
    // An assertion in a helper leaves only the helper: the calling test goes on, but is marked as
    // failed.
    ASSERT_FALSE(plot.points.empty());
    double right = 0;
    // Starts far below the drawing, because y grows downwards in SVG and the latest output time is
    // therefore the smallest y.
    double top = 1e9;
    for (const auto& point : plot.points) {
        right = std::max(right, point.first);
        top = std::min(top, point.second);
    }
    // The tolerance allows for coordinates written with few decimals.
    EXPECT_NEAR(right, plot.frame.x + plot.frame.width, 0.01);
    EXPECT_NEAR(top, plot.frame.y, 0.01);
}

// The files of a run hold the same time line as the terminal.
TEST(HostTest, CsvJsonAndPlotFilesHoldTheTimeLine) {
    const TempFile csv(L"dynrate-test.csv");
    const TempFile json(L"dynrate-test.json");
    const TempFile plot(L"dynrate-test.svg");
    // The value of --csv is joined with an equals sign and the others follow a space, so both ways
    // of writing an option are used. At 1x the first 400 ms take 10 frames, and the rest plays at
    // 2x.
    const HostOutput output = PlayOk(
        L"--input " + Quoted(TestMediaPath(L"h264.mp4")) + L" --schedule 0s=1,400ms=2 --csv=" +
        Quoted(csv.path) + L" --json " + Quoted(json.path) + L" --plot " + Quoted(plot.path));
    ASSERT_EQ(output.samples.size(), static_cast<size_t>(kTestClipFrames));

    const std::string csvText = ReadFileText(csv.path);
    // Rows must end in a bare line feed; a file written in text mode on Windows would hold a
    // carriage return before each one.
    EXPECT_EQ(csvText.find('\r'), std::string::npos);
    std::istringstream rows(csvText);
    std::string row;
    ASSERT_TRUE(std::getline(rows, row));
    // Only the first five column names are pinned, as the start of the header row.
    EXPECT_EQ(row.find("sample,input_start_ms,input_stop_ms,output_start_ms,output_stop_ms"), 0u);
    for (const HostSample& sample : output.samples) {
        SCOPED_TRACE(sample.index);
        ASSERT_TRUE(std::getline(rows, row));
        unsigned index = 0;
        double inStart, inStop, outStart, outStop, rate;
        // The two %*[^,] fields skip a column each without being counted, which leaves 6
        // conversions: the index, four times and the rate. An empty skipped column would stop the
        // scan early and lower the count.
        ASSERT_EQ(std::sscanf(row.c_str(), "%u,%lf,%lf,%lf,%lf,%*[^,],%*[^,],%lf", &index, &inStart,
                              &inStop, &outStart, &outStop, &rate),
                  6)
            << row;
        EXPECT_EQ(index, sample.index);
        // Milliseconds times 10,000 give 100 ns units. The value is rounded and not cut, because a
        // decimal such as 33.3333 read as a double may lie just below the whole unit.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(std::llround(outStart * 10000)), sample.outStart);
        EXPECT_EQ(static_cast<REFERENCE_TIME>(std::llround(outStop * 10000)), sample.outStop);
        EXPECT_EQ(rate, sample.rate);
    }
    // No row may be left over, so the file holds exactly one row for each sample printed.
    EXPECT_FALSE(std::getline(rows, row));

    // With the last argument false, malformed text gives a discarded value instead of an
    // exception, and the next line reports it as a normal test failure.
    const nlohmann::json document = nlohmann::json::parse(ReadFileText(json.path), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    ASSERT_EQ(document["samples"].size(), output.samples.size());
    // One entry for each part of the --schedule option, 0s=1 and 400ms=2.
    EXPECT_EQ(document["schedule"].size(), 2u);
    const nlohmann::json& last = document["samples"].back();
    // Only the last sample is compared: its stop time is the end of the whole time line.
    EXPECT_EQ(std::llround(last["output"]["stop_ms"].get<double>() * 10000),
              output.samples.back().outStop);
    EXPECT_EQ(last["rate"].get<double>(), 2.0);

    const std::string svg = ReadFileText(plot.path);
    EXPECT_EQ(svg.find("<svg"), 0u);
    // The angle brackets make the rate labels match the whole text of an element, so a label such
    // as 11x would not count as 1x.
    for (const char* text : {"input (clip) time, s", "output (playback) time, s", ">1x<", ">2x<"}) {
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    }
    // 0.7 s of output, between two ticks.
    ExpectAxesEndAtTheData(ReadPlotShapes(svg));
}

// At 1x and above the output goes on over a gap in the input: the time line runs flat there,
// and the plot shades the gap and says what it is.
TEST(HostTest, ThePlotShadesAndLabelsTheFlatStepOverAGap) {
    const TempFile plot(L"dynrate-gap.svg");
    // 17 frames of 40 ms plus the 5 missing ones cover 880 ms of input, so the frame limit lies
    // behind the gap and the plot has to show it.
    const HostRun run =
        RunDynRate(L"--quiet --rate 1.5 --frames 17 --input " + Quoted(TestMediaPath(L"gap.mkv")) +
                   L" --plot " + Quoted(plot.path));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const std::string svg = ReadFileText(plot.path);
    const PlotShapes shapes = ReadPlotShapes(svg);

    // Asserted, because the first gap is indexed below.
    ASSERT_EQ(shapes.inputGaps.size(), 1u) << svg;
    // A gap of the clip itself must not be drawn as frames skipped on request.
    EXPECT_TRUE(shapes.skippedFrames.empty());
    EXPECT_NE(svg.find(">5-frame gap<"), std::string::npos);
    EXPECT_NE(svg.find(">gap in the input (5 frames)<"), std::string::npos);
    const PlotRect& band = shapes.inputGaps[0];
    bool flatStepUnderTheBand = false;
    for (size_t i = 1; i < shapes.points.size(); ++i) {
        const auto& from = shapes.points[i - 1];
        const auto& to = shapes.points[i];
        // Looks for two neighbouring points at the same height, meaning no output time passes
        // between them, whose x positions match the left and right edge of the shaded band. One
        // such pair is enough. Heights are compared exactly, x positions within the tolerance.
        flatStepUnderTheBand |= std::abs(from.first - band.x) < 0.01 &&
                                std::abs(to.first - (band.x + band.width)) < 0.01 &&
                                from.second == to.second;
    }
    EXPECT_TRUE(flatStepUnderTheBand) << svg;
    // 0.88 s of input and 0.587 s of output, neither on a tick.
    ExpectAxesEndAtTheData(shapes);
}

// Above 3x quality messages go upstream; the summary says how many and what was skipped.
TEST(HostTest, TheSummaryCountsQualityMessagesAndSkippedFrames) {
    const HostRun run = RunDynRate(L"--rate 4 --quiet");
    // Checked before parsing, so a failed run reports its error text and not a missing summary.
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const HostOutput output = ParseHostOutput(run.out);
    EXPECT_GT(output.qualityMessages, 0);
    // The built-in clip cannot skip: its input has no gaps.
    EXPECT_NE(run.out.find("frames skipped upstream: 0\n"), std::string::npos) << run.out;
}

// gap.mkv leaves out 5 frames of its own; at 3x and below nothing asks upstream to skip.
class HostClipGapTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(HostClipGapTest, AGapOfTheClipItselfIsNoSkippedFrame) {
    const TempFile json(L"dynrate-gap.json");
    const HostRun run =
        RunDynRate(std::wstring(L"--quiet --rate ") + GetParam() + L" --input " +
                   Quoted(TestMediaPath(L"gap.mkv")) + L" --json " + Quoted(json.path));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const HostOutput output = ParseHostOutput(run.out);
    // The 5 frames the clip leaves out are never delivered, so they do not count as played.
    EXPECT_EQ(output.playedSamples, kTestClipFrames - 5);
    EXPECT_EQ(output.qualityMessages, 0);
    EXPECT_NE(run.out.find("frames skipped upstream: 0\n"), std::string::npos) << run.out;
    // Matches only the beginning of the explanation in brackets, so the rest of its wording can
    // change freely.
    EXPECT_NE(run.out.find("gaps in the input: 5 frames (the clip's own"), std::string::npos)
        << run.out;

    const nlohmann::json document = nlohmann::json::parse(ReadFileText(json.path), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    // The JSON file has to keep the two counts apart in the same way as the printed summary.
    EXPECT_EQ(document["frames_skipped"], 0);
    EXPECT_EQ(document["input_gap_frames"], 5);
}

// 3 is the limit itself and still must not cause a request to skip; 0.5 and 2 lie on either side
// of normal speed.
INSTANTIATE_TEST_SUITE_P(Rates, HostClipGapTest, testing::Values(L"0.5", L"2", L"3"));

TEST(HostTest, AScheduleEntryPastTheEndIsReportedAndTheRunStillPlays) {
    // At 1x the built-in clip gives 5 s of output, so the entry at 60 s is never reached. It is a
    // warning on the error stream and not an error, hence the exit code 0.
    const HostRun run = RunDynRate(L"--schedule 0s=1,60s=2 --quiet");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.err.find("warning: schedule entry 60s=2 lies past the end of the clip"),
              std::string::npos)
        << run.err;
}

TEST(HostTest, TheFrameLimitEndsAFileEarly) {
    const std::wstring clip = TestMediaPath(L"yuy2.avi");
    const HostOutput output = PlayOk(L"--frames 7 --input " + Quoted(clip));

    EXPECT_EQ(output.samples.size(), 7u);
    EXPECT_EQ(output.playedSamples, 7);
    // 7 frames of 40 ms are 280 ms: the summary covers what was played, not the length of the
    // file.
    EXPECT_EQ(output.inputDuration, 7 * kFrameTime);
}

// In the cases below, exit code 2 goes with a command line that is refused and 1 with a run that
// fails over its input or output.
struct BadRunCase {
    const wchar_t* arguments;
    DWORD exitCode;
    const char* message;
    const wchar_t* clip = nullptr; // a test clip for --input
};

class HostBadRunTest : public testing::TestWithParam<BadRunCase> {};

TEST_P(HostBadRunTest, FailsWithAClearMessageAndNoTimeLine) {
    const BadRunCase& param = GetParam();
    std::wstring arguments = param.arguments;
    // Added at run time because the full path of a test clip is known only then; the table can
    // hold just its name.
    if (param.clip != nullptr) {
        arguments += L" --input " + Quoted(TestMediaPath(param.clip));
    }
    const HostRun run = RunDynRate(arguments);

    // Tells a program that could not be launched from one that ran and failed.
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, param.exitCode);
    EXPECT_NE(run.err.find(param.message), std::string::npos) << run.err;
    // This text belongs to the summary, so its absence shows that nothing was reported as played.
    EXPECT_EQ(run.out.find("output duration"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HostBadRunTest,
    testing::Values(
        BadRunCase{L"--bogus", 2, "--bogus"}, BadRunCase{L"--rate", 2, "--rate"},
        BadRunCase{L"--rate fast", 2, "--rate needs a number"},
        BadRunCase{L"--schedule 1s=2,1s=3", 2, "schedule times must increase"},
        BadRunCase{L"--schedule 2s", 2, "is not TIME=RATE"},
        BadRunCase{L"--frames 0", 2, "--frames needs a whole number"},
        BadRunCase{L"--timeout=0", 2, "--timeout needs a number of seconds"},
        BadRunCase{L"--rate 2 --schedule 0s=1", 2, "excludes"},
        BadRunCase{L"--rate 20", 2, "--rate 20 is out of range: rates go from 0.01 to 10"},
        BadRunCase{L"--rate=0.001", 2, "--rate 0.001 is out of range"},
        BadRunCase{L"--schedule 0s=1,1500ms=0", 2, "schedule entry 1.5s=0 is out of range"},
        BadRunCase{L"--input Z:\\no\\such\\clip.avi", 1, "cannot find the input file"},
        BadRunCase{L"--input Z:\\tmp", 1, "is a folder: name a media file inside it"},
        BadRunCase{L"--rate 2", 1, "the platform reads no streams from it", L"notmedia.mp4"},
        BadRunCase{L"--rate 2", 1, "finds no video stream in it, only other streams", L"sound.wav"},
        // No splitter of the platform takes a file whose video it cannot decode: the file
        // itself names the video.
        BadRunCase{L"--rate 2", 1,
                   "the platform has no decoder for its AV1 video (Matroska file): apt-get "
                   "install gstreamer1.0-plugins-bad",
                   L"av1.mkv"},
        BadRunCase{L"--rate 2", 1,
                   "the platform has no decoder for its AV1 video (MP4 file): apt-get install "
                   "gstreamer1.0-plugins-bad",
                   L"av1.mp4"},
        // A WAV file of the sound needs sound, and the sound played.
        BadRunCase{L"--audio-out Z:\\tmp\\x.wav", 2, "--audio-out needs --input"},
        BadRunCase{L"--audio-out Z:\\tmp\\x.wav --no-audio", 2, "excludes", L"sound-yuy2-pcm.avi"},
        BadRunCase{L"--audio-out Z:\\tmp\\x.wav", 1, "has no sound stream; leave out --audio-out",
                   L"yuy2.avi"},
        BadRunCase{L"--audio-out Z:\\no\\such\\folder\\x.wav", 1, "check that its folder exists",
                   L"sound-yuy2-pcm.avi"}));

// Played against the clock, 10 s of output cannot end within 1 s; what played is summed up.
TEST(HostTest, ATimeOutFailsAndSaysHowToGiveItLonger) {
    // 5 s of clip at 0.5x make the 10 s of output.
    const HostRun run = RunDynRate(L"--clock --rate 0.5 --timeout 1 --quiet");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.err.find("playback did not complete within 1 s: give it longer with --timeout"),
              std::string::npos)
        << run.err;
    // Unlike the refused runs above, a run that times out still prints its summary.
    EXPECT_NE(run.out.find("output duration"), std::string::npos) << run.out;
}

// Against the clock the built-in clip at 2x plays 2.5 s: progress shows after each second,
// with the share of the clip played and the time left.
TEST(HostTest, ProgressOfALongRunShowsThePercentageAndTheTimeLeft) {
    const HostRun run = RunDynRate(L"--clock --rate 2 --quiet");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    std::istringstream lines(run.err);
    std::string line;
    int progressLines = 0;
    unsigned lastPercent = 0;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests whether the line begins with this text; other lines of the
        // error stream are passed over.
        if (line.rfind("dynrate: playing: ", 0) != 0) {
            continue;
        }
        SCOPED_TRACE(line);
        unsigned percent = 0, samples = 0, elapsed = 0, left = 0;
        // The doubled percent sign stands for a literal one, leaving four numbers to read. The
        // scan ends at the last number, so the words after it are checked separately.
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "dynrate: playing: %u%% of the clip, %u samples after %u s, about %u",
                              &percent, &samples, &elapsed, &left),
                  4);
        // The expected ending is 7 characters long, and the prefix found above means the line is
        // longer than that.
        EXPECT_EQ(line.substr(line.size() - 7), " s left");
        // lastPercent starts at 0, so the first line must already show some progress and each
        // later one more than the line before.
        EXPECT_GT(percent, lastPercent);
        EXPECT_LT(percent, 100u);
        EXPECT_GT(samples, 0u);
        lastPercent = percent;
        ++progressLines;
    }
    // A run of 2.5 s has room for lines after 1 s and 2 s; one is enough, so the test does not
    // depend on exact timing.
    EXPECT_GE(progressLines, 1) << run.err;
}

TEST(HostTest, HelpListsTheOptionsAndSucceeds) {
    const HostRun run = RunDynRate(L"--help");
    EXPECT_EQ(run.exitCode, 0u);
    // Each name is searched for anywhere in the help text on the standard output, so order and
    // layout are free. The list is kept by hand: a new option is checked only once it is added
    // here.
    for (const char* option : {"--rate", "--schedule", "--input", "--csv", "--json", "--plot",
                               "--timeout", "--quiet", "--verbose", "--no-audio", "--audio-out"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

} // namespace
