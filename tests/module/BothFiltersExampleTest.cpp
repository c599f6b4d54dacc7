// The graph example with sound, run as a user runs it: both DLLs registered, a marker clip
// played through both rate filters to the Null Renderers, its output read back.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/ChildProcess.h"
#include "support/ModuleFiles.h"
#include "support/TestMedia.h"

namespace {

// The marker clips last 10 s; the example plays them at 2x, then at 3x from a moment while
// it runs, so their output lasts between all at 3x and all at 2x.
constexpr double kClipSeconds = 10.0;
constexpr double kShortestOutput = kClipSeconds / 3.0;
constexpr double kLongestOutput = kClipSeconds / 2.0;
// A stream's last sample starts within this of its end (a frame lasts 40 ms of input).
constexpr double kLastSampleReach = 0.05;
constexpr double kSameDuration = 0.001;

struct StreamEnd {
    double position = -1;
    double duration = -1;
};

// The example's last line: where each stream ended, of how long.
bool ReadEnds(const std::string& out, StreamEnd* video, StreamEnd* audio) {
    const size_t line = out.find("at the end: ");
    return line != std::string::npos &&
           std::sscanf(out.c_str() + line,
                       "at the end: video at %lf s of %lf s, audio at %lf s of %lf s",
                       &video->position, &video->duration, &audio->position, &audio->duration) == 4;
}

class ExampleRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0u, RunRegsvr32(BuiltModulePath(), false));
        ASSERT_EQ(0u, RunRegsvr32(BuiltAudioModulePath(), false));
    }
    void TearDown() override {
        EXPECT_EQ(0u, RunRegsvr32(BuiltAudioModulePath(), true));
        EXPECT_EQ(0u, RunRegsvr32(BuiltModulePath(), true));
    }

    // Its output with the lines ended in LF, as the console's text mode ends them in CR LF.
    static ChildRun RunExample(const std::wstring& arguments) {
        ChildRun run = RunChildProcess(L"\"" + BuildDirPath(L"examples/UseBothInYourGraph.exe") +
                                       L"\" " + arguments);
        run.out.erase(std::remove(run.out.begin(), run.out.end(), '\r'), run.out.end());
        return run;
    }
};

class BothFiltersExample : public ExampleRun, public testing::WithParamInterface<const wchar_t*> {};

// The rate set on one filter reads back from the other, before the run and during it, and
// both streams play to the end of one output time line that the two rates shortened.
TEST_P(BothFiltersExample, PlaysBothStreamsAtTheRateSetOnEitherFilter) {
    const ChildRun run = RunExample(L"\"" + TestMediaPath(GetParam()) + L"\" null");
    ASSERT_TRUE(run.started);
    ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("rate 2 set on the video filter, the other one reads 2\n"))
        << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("rate 3 set on the audio filter, the other one reads 3\n"))
        << run.out;
    StreamEnd video;
    StreamEnd audio;
    ASSERT_TRUE(ReadEnds(run.out, &video, &audio)) << run.out;
    EXPECT_NEAR(video.duration, audio.duration, kSameDuration);
    EXPECT_GT(video.duration, kShortestOutput);
    EXPECT_LT(video.duration, kLongestOutput);
    for (const StreamEnd& stream : {video, audio}) {
        EXPECT_LE(stream.position, stream.duration) << run.out;
        EXPECT_GE(stream.position, stream.duration - kLastSampleReach) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(MarkerClips, BothFiltersExample,
                         testing::Values(L"marker.avi", L"marker.mp4"),
                         [](const testing::TestParamInfo<const wchar_t*>& param) {
                             return std::string(param.index == 0 ? "Avi" : "Mp4");
                         });

// Without the audio module's registration the example stops before building a graph, and
// says which DLLs to register.
TEST_F(ExampleRun, NamesTheDllsToRegisterWhenAFilterIsMissing) {
    ASSERT_EQ(0u, RunRegsvr32(BuiltAudioModulePath(), true));
    const ChildRun run = RunExample(L"\"" + TestMediaPath(L"marker.avi") + L"\" null");
    ASSERT_EQ(0u, RunRegsvr32(BuiltAudioModulePath(), false));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(1u, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("register QMVDynRateCtrl.dll and QMAAudioTempo.dll"))
        << run.out;
}

TEST_F(ExampleRun, AnswersABadCommandLineWithItsUsage) {
    const ChildRun run = RunExample(L"\"" + TestMediaPath(L"marker.avi") + L"\" loud");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(2u, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("usage: UseBothInYourGraph <file> [null]"))
        << run.out;
}

} // namespace
