// dynrate with a file that has sound: the sound through the audio tempo filter beside the
// picture, its figures, its WAV file and its rows, through the real program and the
// platform's splitters and decoders.
#include <windows.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dynrate/HostOutput.h"
#include "dynrate/HostProcess.h"
#include "dynrate/HostTestSupport.h"
#include "dynrate/PlotShapes.h"
#include "support/TestMedia.h"

namespace {

constexpr REFERENCE_TIME kMs = 10000;
constexpr int kSoundClipFrames = 100; // 4 s at 25 fps
constexpr long long kSoundClipAudioFrames = 4LL * 48000;
const wchar_t kSchedule[] = L"0s=1,1s=2,2s=0.5";
const double kScheduleRates[] = {1.0, 2.0, 0.5};
const char* const kScheduleEntries[] = {"0s=1", "1s=2", "2s=0.5"};

// What a WAV file's header says, read chunk by chunk.
struct WavHeader {
    bool valid = false;
    WORD tag = 0;
    WORD channels = 0;
    DWORD samplesPerSecond = 0;
    WORD blockAlign = 0;
    WORD bitsPerSample = 0;
    uint32_t dataBytes = 0;
    size_t dataEnd = 0; // where the data chunk ends in the file
};

uint32_t Little(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (size_t i = static_cast<size_t>(size); i > 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
    }
    return value;
}

WavHeader ReadWav(const std::string& file) {
    WavHeader header;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0 ||
        Little(file, 4, 4) + 8 < file.size()) {
        return header;
    }
    bool format = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        const uint32_t size = Little(file, at + 4, 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + size <= file.size()) {
            header.tag = static_cast<WORD>(Little(file, body, 2));
            header.channels = static_cast<WORD>(Little(file, body + 2, 2));
            header.samplesPerSecond = Little(file, body + 4, 4);
            header.blockAlign = static_cast<WORD>(Little(file, body + 12, 2));
            header.bitsPerSample = static_cast<WORD>(Little(file, body + 14, 2));
            format = true;
        } else if (id == "data") {
            header.dataBytes = size;
            header.dataEnd = body + size;
            header.valid = format && header.dataEnd <= file.size();
            return header;
        }
        at = body + size + (size & 1);
    }
    return header;
}

// The CSV rows of one stream: input and output start and stop (ms, NaN when empty), the
// rate and the bytes.
struct CsvRow {
    double cells[4];
    double rate;
    long bytes;
};

double CellValue(const std::string& cell) {
    return cell.empty() ? std::nan("") : std::strtod(cell.c_str(), nullptr);
}

std::vector<CsvRow> CsvRowsOf(const std::string& csv, const std::string& stream) {
    std::vector<CsvRow> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, ',')) {
            cells.push_back(cell);
        }
        if (line.back() == ',') {
            cells.emplace_back();
        }
        if (cells.size() != 11 || cells[9] != stream) {
            continue;
        }
        CsvRow row;
        for (size_t i = 0; i < 4; ++i) {
            row.cells[i] = CellValue(cells[1 + i]);
        }
        row.rate = CellValue(cells[7]);
        row.bytes = std::strtol(cells[10].c_str(), nullptr, 10);
        rows.push_back(row);
    }
    return rows;
}

// round(N / rate) for each run of input rows at one rate, summed: what the audio filter
// makes of them.
long long ExpectedFramesFromRows(const std::vector<CsvRow>& rows, WORD blockAlign) {
    long long total = 0;
    long long segment = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        segment += rows[i].bytes / blockAlign;
        if (i + 1 == rows.size() || rows[i + 1].rate != rows[i].rate) {
            total += std::llround(static_cast<double>(segment) / rows[i].rate);
            segment = 0;
        }
    }
    return total;
}

struct SoundCase {
    const wchar_t* clip;
    bool clock;
    WORD expectedTag; // the format the platform hands the filter
};

std::string CaseName(const testing::TestParamInfo<SoundCase>& info) {
    std::string name;
    for (const wchar_t* c = info.param.clip; *c != 0; ++c) {
        name += std::isalnum(*c) ? static_cast<char>(*c) : '_';
    }
    return name + (info.param.clock ? "_clock" : "_noclock");
}

class SoundClipTest : public testing::TestWithParam<SoundCase> {};

// Both maps bend at each change, each at the input time where the change reached its
// stream: past both points, the sound lies (t_video - t_sound) x (1/new - 1/old) further
// from the picture, summed over the changes so far.
void ExpectSyncFollowsTheChangePoints(const HostOutput& output) {
    ASSERT_TRUE(output.hasSync);
    ASSERT_EQ(output.syncEntries.size(), 3u);
    ASSERT_EQ(output.videoRateNotes.size(), 2u);
    ASSERT_LE(output.soundRateNotes.size(), 2u);
    double predictedMs = 0.0;
    for (size_t k = 0; k < output.syncEntries.size(); ++k) {
        const HostSyncEntry& entry = output.syncEntries[k];
        SCOPED_TRACE(entry.entry);
        EXPECT_EQ(entry.entry, kScheduleEntries[k]);
        if (k > 0) {
            if (k > output.soundRateNotes.size()) {
                // The sound had ended before the change.
                EXPECT_FALSE(entry.measured);
                continue;
            }
            EXPECT_EQ(output.soundRateNotes[k - 1].rate, kScheduleRates[k]);
            EXPECT_EQ(output.videoRateNotes[k - 1].rate, kScheduleRates[k]);
            const double lead = static_cast<double>(output.videoRateNotes[k - 1].input -
                                                    output.soundRateNotes[k - 1].input) /
                                kMs;
            predictedMs += lead * (1.0 / kScheduleRates[k] - 1.0 / kScheduleRates[k - 1]);
        }
        ASSERT_TRUE(entry.measured);
        EXPECT_NEAR(entry.offsetMs, predictedMs, 1.0);
        EXPECT_GE(std::abs(output.largestOffsetMs), std::abs(entry.offsetMs) - 0.001);
    }
    EXPECT_LE(output.meanDistanceMs, std::abs(output.largestOffsetMs) + 0.001);
}

void ExpectWavOfTheOutput(const std::string& file, const HostOutput& output, WORD expectedTag) {
    const WavHeader wav = ReadWav(file);
    ASSERT_TRUE(wav.valid) << file.size() << " bytes";
    EXPECT_EQ(wav.tag, expectedTag);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samplesPerSecond, 48000u);
    EXPECT_EQ(wav.blockAlign, wav.channels * wav.bitsPerSample / 8);
    EXPECT_EQ(wav.dataBytes, output.audioFramesOut * wav.blockAlign);
    EXPECT_EQ(wav.dataEnd + (wav.dataBytes & 1), file.size());
}

TEST_P(SoundClipTest, BothStreamsPlayAndTheSoundFollowsTheSchedule) {
    const SoundCase& param = GetParam();
    const std::wstring clip = TestMediaPath(param.clip);
    ASSERT_FALSE(clip.empty());
    const TempFile wav(L"dynrate-sound.wav");
    const TempFile csv(L"dynrate-sound.csv");
    const TempFile json(L"dynrate-sound.json");
    const TempFile plot(L"dynrate-sound.svg");
    const HostOutput output =
        PlayOk(L"--input " + Quoted(clip) + L" --schedule " + kSchedule + L" --audio-out " +
               Quoted(wav.path) + L" --csv " + Quoted(csv.path) + L" --json " + Quoted(json.path) +
               L" --plot " + Quoted(plot.path) + (param.clock ? L" --clock" : L""));

    // The picture as without sound: 1 s at 1x, 2 s of clip at 2x, the last 1 s at 0.5x.
    ASSERT_EQ(output.samples.size(), static_cast<size_t>(kSoundClipFrames));
    EXPECT_EQ(output.outputDuration, 4000 * kMs);
    ASSERT_EQ(output.soundLines.size(), 1u);
    EXPECT_NE(output.soundLines[0].find("-> Audio probe -> QORL Audio Tempo Filter -> Audio sink"),
              std::string::npos)
        << output.soundLines[0];

    // All the sound went in, and came out at the rates it played at.
    EXPECT_NEAR(static_cast<double>(output.audioFramesIn), kSoundClipAudioFrames, 2048);
    EXPECT_GT(output.audioSamplesOut, 0);
    EXPECT_LE(std::llabs(output.audioFramesOut - output.audioFramesExpected), 3);
    // Frame times are whole 100 ns units: start and stop each round down.
    const double framesTime = static_cast<double>(output.audioFramesOut) * 1.0e7 / 48000;
    EXPECT_NEAR(static_cast<double>(output.audioOutputDuration), framesTime, 1.0);
    ExpectSyncFollowsTheChangePoints(output);

    const std::string wavFile = ReadFileText(wav.path);
    ExpectWavOfTheOutput(wavFile, output, param.expectedTag);
    const WavHeader header = ReadWav(wavFile);
    ASSERT_GT(header.blockAlign, 0);

    // The rows: the sound's input samples with their rates, its output samples with their
    // times, contiguous, and their bytes the WAV's.
    const std::string csvText = ReadFileText(csv.path);
    EXPECT_NE(csvText.find(",rate,after_skip,stream,bytes\n"), std::string::npos);
    EXPECT_EQ(CsvRowsOf(csvText, "video").size(), static_cast<size_t>(kSoundClipFrames));
    const std::vector<CsvRow> inputs = CsvRowsOf(csvText, "audio");
    const std::vector<CsvRow> outputs = CsvRowsOf(csvText, "audio-out");
    ASSERT_EQ(inputs.size(), static_cast<size_t>(output.audioSamplesIn));
    ASSERT_EQ(outputs.size(), static_cast<size_t>(output.audioSamplesOut));
    EXPECT_LE(std::llabs(header.dataBytes / header.blockAlign -
                         ExpectedFramesFromRows(inputs, header.blockAlign)),
              3);
    long long outputBytes = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        outputBytes += outputs[i].bytes;
        EXPECT_TRUE(std::isnan(outputs[i].cells[0]));
        if (i > 0) {
            EXPECT_EQ(outputs[i].cells[2], outputs[i - 1].cells[3]);
        }
    }
    EXPECT_EQ(outputBytes, header.dataBytes);

    const nlohmann::json document = nlohmann::json::parse(ReadFileText(json.path), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    EXPECT_EQ(document["samples"].size(), static_cast<size_t>(kSoundClipFrames));
    EXPECT_EQ(document["audio_samples"].size(), inputs.size());
    EXPECT_EQ(document["audio_output"].size(), outputs.size());
    EXPECT_EQ(document["audio_format"]["samples_per_second"], 48000);
    ASSERT_EQ(document["sync"]["schedule"].size(), 3u);
    EXPECT_NEAR(document["sync"]["largest_offset_ms"].get<double>(), output.largestOffsetMs, 0.001);

    // The plot: the sound's time line in the plot, the offset in a panel below it.
    const PlotShapes shapes = ReadPlotShapes(ReadFileText(plot.path));
    EXPECT_EQ(shapes.points.size(), 2u * kSoundClipFrames);
    EXPECT_EQ(shapes.audioPoints.size(), 2 * inputs.size());
    ASSERT_EQ(shapes.offsetPanels.size(), 1u);
    const PlotRect& panel = shapes.offsetPanels[0];
    EXPECT_GT(panel.y, shapes.frame.y + shapes.frame.height);
    EXPECT_EQ(panel.x, shapes.frame.x);
    ASSERT_FALSE(shapes.offsetPoints.empty());
    for (const auto& point : shapes.offsetPoints) {
        EXPECT_GE(point.first, panel.x - 0.01);
        EXPECT_LE(point.first, panel.x + panel.width + 0.01);
        EXPECT_GE(point.second, panel.y - 0.01);
        EXPECT_LE(point.second, panel.y + panel.height + 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, SoundClipTest,
    testing::Values(SoundCase{L"sound-yuy2-pcm.avi", false, WAVE_FORMAT_PCM},
                    SoundCase{L"sound-yuy2-pcm.avi", true, WAVE_FORMAT_PCM},
                    SoundCase{L"sound-h264-aac.mp4", false, WAVE_FORMAT_EXTENSIBLE},
                    SoundCase{L"sound-h264-aac.mp4", true, WAVE_FORMAT_EXTENSIBLE}),
    CaseName);

class NoAudioTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(NoAudioTest, NoAudioPlaysThePictureAlone) {
    const TempFile csv(L"dynrate-noaudio.csv");
    const HostOutput output =
        PlayOk(L"--no-audio --rate 2 --input " + Quoted(TestMediaPath(GetParam())) + L" --csv " +
               Quoted(csv.path));

    EXPECT_EQ(output.samples.size(), static_cast<size_t>(kSoundClipFrames));
    EXPECT_EQ(output.outputDuration, 2000 * kMs);
    EXPECT_TRUE(output.soundLines.empty());
    EXPECT_EQ(output.audioSamplesIn, -1);
    EXPECT_FALSE(output.hasSync);
    const std::string csvText = ReadFileText(csv.path);
    EXPECT_TRUE(CsvRowsOf(csvText, "audio").empty());
    EXPECT_TRUE(CsvRowsOf(csvText, "audio-out").empty());
}

INSTANTIATE_TEST_SUITE_P(Clips, NoAudioTest,
                         testing::Values(L"sound-yuy2-pcm.avi", L"sound-h264-aac.mp4"));

// The sound ends with the picture's last frame: 10 frames at 2x are 200 ms of output, and
// the sound stops at the first of its samples that starts there or later.
TEST(SoundTest, TheFrameLimitEndsTheSoundWithThePicture) {
    const HostOutput output = PlayOk(L"--frames 10 --rate 2 --quiet --input " +
                                     Quoted(TestMediaPath(L"sound-yuy2-pcm.avi")));

    EXPECT_EQ(output.playedSamples, 10);
    EXPECT_EQ(output.outputDuration, 200 * kMs);
    EXPECT_GT(output.audioOutputDuration, 0);
    // At most one output buffer of the sound past the end (the filter's are under 50 ms).
    EXPECT_LE(output.audioOutputDuration, 250 * kMs);
}

} // namespace
