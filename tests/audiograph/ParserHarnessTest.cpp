#include <ostream>
#include <string>

#include "AudioFileGraph.h"

namespace {

struct ClipCase {
    const wchar_t* clip;
    // The WAVE file whose data chunk the sink must receive.
    const wchar_t* sound;
    const char* name;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

class ParserHarnessTest : public AudioFileGraph, public testing::WithParamInterface<ClipCase> {};

// The platform's parsers round each start and each duration down on their own, so a start
// may lie one unit after the last stop.
constexpr REFERENCE_TIME kParserRounding = 1;

// Without a filter in between, the sink receives the file's own sound byte for byte in its
// own format, with times that follow the bytes from zero.
TEST_P(ParserHarnessTest, SinkReceivesTheFilesSound) {
    const ClipCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Build(c.clip));
    ASSERT_NO_FATAL_FAILURE(Play());
    const CapturedSound captured = Captured();
    const FileSound file = ReadTestSound(c.sound);
    EXPECT_EQ(file.layout.channels, captured.layout.channels);
    EXPECT_EQ(file.layout.bitsPerSample, captured.layout.bitsPerSample);
    EXPECT_EQ(file.layout.isFloat, captured.layout.isFloat);
    EXPECT_EQ(file.layout.samplesPerSecond, captured.layout.samplesPerSecond);
    EXPECT_EQ(file.data.size(), captured.data.size());
    EXPECT_TRUE(file.data == captured.data);
    EXPECT_TRUE(TimesFollowTheBytes(captured, 0, kParserRounding));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ParserHarnessTest,
    testing::Values(ClipCase{L"tone-u8-mono.wav", L"tone-u8-mono.wav", "U8Mono"},
                    ClipCase{L"tone-u8-stereo.wav", L"tone-u8-stereo.wav", "U8Stereo"},
                    ClipCase{L"tone-s16-mono.wav", L"tone-s16-mono.wav", "S16Mono"},
                    ClipCase{L"tone-s16-stereo.wav", L"tone-s16-stereo.wav", "S16Stereo"},
                    ClipCase{L"tone-s24-mono.wav", L"tone-s24-mono.wav", "S24Mono"},
                    ClipCase{L"tone-s24-stereo.wav", L"tone-s24-stereo.wav", "S24Stereo"},
                    ClipCase{L"tone-s32-mono.wav", L"tone-s32-mono.wav", "S32Mono"},
                    ClipCase{L"tone-s32-stereo.wav", L"tone-s32-stereo.wav", "S32Stereo"},
                    ClipCase{L"tone-f32-mono.wav", L"tone-f32-mono.wav", "F32Mono"},
                    ClipCase{L"tone-f32-stereo.wav", L"tone-f32-stereo.wav", "F32Stereo"},
                    ClipCase{L"delay-s16-stereo.wav", L"delay-s16-stereo.wav", "Delay"},
                    ClipCase{L"six-s16.wav", L"six-s16.wav", "SixChannels"},
                    ClipCase{L"silence-s16-stereo.wav", L"silence-s16-stereo.wav", "Silence"},
                    ClipCase{L"step-s16-stereo.wav", L"step-s16-stereo.wav", "Step"},
                    ClipCase{L"tone-yuy2-s16-stereo.avi", L"tone-yuy2-s16-stereo-sound.wav",
                             "AviBesideVideo"}),
    [](const testing::TestParamInfo<ClipCase>& testCase) {
        return std::string(testCase.param.name);
    });

} // namespace
