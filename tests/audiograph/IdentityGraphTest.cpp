/*
 * Plays each clip at rate 1.0 and compares the captured format, bytes and times with the PCM read
 * straight from the matching WAVE file.
 */
#include <string>
#include <vector>

#include "TempoFileGraph.h"

namespace {

class IdentityGraphTest : public TempoFileGraph, public testing::WithParamInterface<SoundClip> {};

// At exactly 1.0 the filter hands on the file's sound bit for bit, in the file's format,
// with times that follow the bytes from zero.
TEST_P(IdentityGraphTest, OutputEqualsTheFilesSound) {
    // The reference comes from the clip's sound, not its file: for the AVI clip these are two
    // different files.
    const FileSound in = ReadTestSound(GetParam().sound);
    const CapturedSound out = Stretch(GetParam().file, 1.0);
    EXPECT_EQ(in.layout.channels, out.layout.channels);
    EXPECT_EQ(in.layout.bitsPerSample, out.layout.bitsPerSample);
    EXPECT_EQ(in.layout.isFloat, out.layout.isFloat);
    EXPECT_EQ(in.layout.samplesPerSecond, out.layout.samplesPerSecond);
    // Compared apart from the bytes so that a failure shows both lengths; the EXPECT_TRUE below
    // prints no buffer contents.
    EXPECT_EQ(in.data.size(), out.data.size());
    EXPECT_TRUE(in.data == out.data);
    EXPECT_TRUE(TimesFollowTheBytes(out, 0, 0));
}

std::vector<SoundClip> IdentityClips() {
    // Works on a copy, as kToneClips is shared with other suites.
    std::vector<SoundClip> clips = kToneClips;
    clips.push_back({L"delay-s16-stereo.wav", L"delay-s16-stereo.wav", "DelayS16"});
    clips.push_back({L"six-s16.wav", L"six-s16.wav", "SixS16"});
    clips.push_back({L"step-s16-stereo.wav", L"step-s16-stereo.wav", "StepS16"});
    return clips;
}

INSTANTIATE_TEST_SUITE_P(Clips, IdentityGraphTest, testing::ValuesIn(IdentityClips()),
                         [](const testing::TestParamInfo<SoundClip>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
