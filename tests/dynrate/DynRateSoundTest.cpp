// dynrate with a file that has sound: the sound through the audio tempo filter beside the
// picture, its figures, its WAV file and its rows, through the real program and the
// platform's splitters and decoders.
#include <windows.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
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

// One point of the map both streams follow: from input time `inputMs` on, which plays at
// `outputMs`, the rate of schedule entry `entry`.
struct MapPoint {
    double inputMs;
    double outputMs;
    size_t entry;
};

// Times are whole 100 ns units; each mapping rounds once.
constexpr double kUnitMs = 0.0001;
constexpr double kRoundingMs = 2 * kUnitMs;
// A change point this close to the picture's last stop moves it by no more than the
// rounding: the picture's samples cannot show it.
constexpr double kBendUnseenMs = 5 * kUnitMs;

// The segment an input time lies in; a time within rounding of a change point starts the
// new one.
size_t SegmentAt(const std::vector<MapPoint>& points, double inputMs) {
    size_t k = 0;
    while (k + 1 < points.size() && points[k + 1].inputMs <= inputMs + kRoundingMs) {
        ++k;
    }
    return k;
}

double RateAt(const std::vector<MapPoint>& points, double inputMs) {
    return kScheduleRates[points[SegmentAt(points, inputMs)].entry];
}

double MapMs(const std::vector<MapPoint>& points, double inputMs) {
    const MapPoint& point = points[SegmentAt(points, inputMs)];
    return point.outputMs + (inputMs - point.inputMs) / kScheduleRates[point.entry];
}

// Where the changes took effect as the picture's samples show it: each sample's output stop
// follows the rate in force from the last change point, until one whose stop lies elsewhere;
// that one holds the next change point (or starts at it), whose input time follows from its
// stop at the rate of the entry that took over. An entry that the next one overtook at the
// same input time, or that took effect past the picture's last sample, shows no point.
std::vector<MapPoint> ChangePointsOfThePicture(const std::vector<CsvRow>& video) {
    std::vector<MapPoint> points = {{0.0, 0.0, 0}};
    for (const CsvRow& row : video) {
        const double inStop = row.cells[1];
        const double outStop = row.cells[3];
        if (std::abs(outStop - MapMs(points, inStop)) <= kRoundingMs) {
            continue;
        }
        const MapPoint from = points.back();
        const double before = 1.0 / kScheduleRates[from.entry];
        for (size_t next = from.entry + 1; next < std::size(kScheduleRates); ++next) {
            const double after = 1.0 / kScheduleRates[next];
            const double input =
                (outStop - from.outputMs + from.inputMs * before - inStop * after) /
                (before - after);
            if (input >= row.cells[0] - kRoundingMs && input <= inStop + kRoundingMs) {
                points.push_back({input, from.outputMs + (input - from.inputMs) * before, next});
                break;
            }
        }
    }
    return points;
}

// The map as dynrate's notes say the changes took effect; a change at the input time of the
// one before takes its place.
std::vector<MapPoint> ReportedMap(const HostOutput& output) {
    std::vector<MapPoint> points = {{0.0, 0.0, 0}};
    for (size_t k = 0; k < output.rateNotes.size(); ++k) {
        const MapPoint point{static_cast<double>(output.rateNotes[k].input) / kMs,
                             static_cast<double>(output.rateNotes[k].output) / kMs, k + 1};
        if (std::abs(point.inputMs - points.back().inputMs) < kUnitMs / 2) {
            points.back() = point;
        } else {
            points.push_back(point);
        }
    }
    return points;
}

// round(N / rate) for the input frames of each map segment, a sample split at the nearest
// frame to a change point inside it, as the audio filter splits it.
long long ExpectedFramesFromRows(const std::vector<CsvRow>& rows, WORD blockAlign,
                                 const std::vector<MapPoint>& points) {
    std::vector<long long> framesAt(points.size(), 0);
    for (const CsvRow& row : rows) {
        const long long frames = row.bytes / blockAlign;
        long long done = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            long long until = frames;
            if (k + 1 < points.size()) {
                until = std::llround((points[k + 1].inputMs - row.cells[0]) * 48.0);
                until = std::min(std::max(until, done), frames);
            }
            framesAt[k] += until - done;
            done = until;
        }
    }
    long long total = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        total += std::llround(static_cast<double>(framesAt[k]) / kScheduleRates[points[k].entry]);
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

bool IsAnInputStop(const std::vector<CsvRow>& rows, double ms) {
    return std::any_of(rows.begin(), rows.end(), [ms](const CsvRow& row) {
        return std::abs(row.cells[1] - ms) < kUnitMs / 2;
    });
}

bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// One change point for both streams: the rate filter's call reached the sound through the
// link, and both took the new rate at one input time, the furthest either had reached when
// the change came: the end of one of their samples, never before where dynrate asked. The
// notes and the summary report that point; the picture's samples show it, unless the sound
// had run so far ahead (without a clock) that it lies past the picture's last sample or the
// next change overtook it, which dynrate warns of.
void ExpectOneChangePointForBoth(const HostOutput& output, const std::vector<std::string>& warnings,
                                 const std::vector<CsvRow>& video,
                                 const std::vector<CsvRow>& sound) {
    ASSERT_EQ(output.rateNotes.size(), std::size(kScheduleRates) - 1);
    ASSERT_EQ(output.syncEntries.size(), std::size(kScheduleRates));
    const double pictureEndMs = video.back().cells[1];
    size_t unseen = 0;
    for (size_t k = 1; k < std::size(kScheduleRates); ++k) {
        SCOPED_TRACE(kScheduleEntries[k]);
        const HostRateNote& note = output.rateNotes[k - 1];
        const double landedMs = static_cast<double>(note.input) / kMs;
        EXPECT_TRUE(note.linked);
        EXPECT_EQ(note.rate, kScheduleRates[k]);
        EXPECT_GE(note.input, note.askedInput);
        const bool keptPoint = k > 1 && note.input == output.rateNotes[k - 2].input;
        EXPECT_TRUE(IsAnInputStop(video, landedMs) || IsAnInputStop(sound, landedMs) || keptPoint)
            << landedMs;
        EXPECT_NEAR(output.syncEntries[k].changeInputMs, landedMs, kUnitMs / 2);
        const bool overtaken = k < output.rateNotes.size() &&
                               output.rateNotes[k].input == note.input &&
                               output.rateNotes[k].rate != note.rate;
        if (overtaken || landedMs >= pictureEndMs - kUnitMs / 2) {
            ++unseen;
            EXPECT_TRUE(Mentions(warnings, std::string("schedule entry ") + kScheduleEntries[k]));
        }
    }
    EXPECT_EQ(warnings.size(), unseen);

    std::vector<MapPoint> seen = ReportedMap(output);
    seen.erase(std::remove_if(
                   seen.begin(), seen.end(),
                   [&](const MapPoint& p) { return p.inputMs >= pictureEndMs - kBendUnseenMs; }),
               seen.end());
    const std::vector<MapPoint> shown = ChangePointsOfThePicture(video);
    ASSERT_EQ(shown.size(), seen.size());
    for (size_t i = 1; i < shown.size(); ++i) {
        SCOPED_TRACE(kScheduleEntries[seen[i].entry]);
        EXPECT_EQ(shown[i].entry, seen[i].entry);
        EXPECT_NEAR(shown[i].inputMs, seen[i].inputMs, 10 * kUnitMs);
        EXPECT_NEAR(shown[i].outputMs, seen[i].outputMs, 10 * kUnitMs);
    }
}

// The goals: sound and picture within 40 ms of each other at all times, within 10 ms at a
// steady rate and again within 1 s of playback after each change. An entry is measured at
// the first sound sample that plays at its rate beside the picture.
void ExpectSyncWithinTheGoals(const HostOutput& output, const nlohmann::json& sync,
                              const std::vector<MapPoint>& points, double pictureEndMs) {
    ASSERT_TRUE(output.hasSync);
    EXPECT_LE(std::abs(output.largestOffsetMs), 40.0);
    EXPECT_LE(output.meanDistanceMs, std::abs(output.largestOffsetMs) + 0.001);
    for (size_t k = 0; k < output.syncEntries.size(); ++k) {
        const HostSyncEntry& entry = output.syncEntries[k];
        SCOPED_TRACE(entry.entry);
        EXPECT_EQ(entry.entry, kScheduleEntries[k]);
        // Sound samples last about 21 ms; one starts within that of the change point.
        const bool besideThePicture =
            std::any_of(points.begin(), points.end(), [&](const MapPoint& p) {
                return p.entry == k && p.inputMs + 50.0 < pictureEndMs;
            });
        EXPECT_TRUE(entry.measured || !besideThePicture);
        if (entry.measured) {
            EXPECT_LE(std::abs(entry.offsetMs), 10.0);
            EXPECT_GE(std::abs(output.largestOffsetMs), std::abs(entry.offsetMs) - 0.001);
        }
    }
    ASSERT_EQ(sync["points"].size(), static_cast<size_t>(sync["sound_samples_measured"]));
    ASSERT_FALSE(sync["points"].empty());
    for (const nlohmann::json& point : sync["points"]) {
        const double outputMs = point["output_ms"].get<double>();
        const double offsetMs = point["offset_ms"].get<double>();
        SCOPED_TRACE(outputMs);
        EXPECT_LE(std::abs(offsetMs), 40.0);
        const bool settled = std::all_of(points.begin() + 1, points.end(), [&](const MapPoint& p) {
            return outputMs < p.outputMs || outputMs >= p.outputMs + 1000.0;
        });
        if (settled) {
            EXPECT_LE(std::abs(offsetMs), 10.0);
        }
    }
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
    std::vector<std::string> warnings;
    const HostOutput output = PlayOkWithWarnings(
        L"--input " + Quoted(clip) + L" --schedule " + kSchedule + L" --audio-out " +
            Quoted(wav.path) + L" --csv " + Quoted(csv.path) + L" --json " + Quoted(json.path) +
            L" --plot " + Quoted(plot.path) + (param.clock ? L" --clock" : L""),
        &warnings);

    ASSERT_EQ(output.samples.size(), static_cast<size_t>(kSoundClipFrames));
    ASSERT_EQ(output.soundLines.size(), 1u);
    EXPECT_NE(output.soundLines[0].find("-> Audio probe -> QORL Audio Tempo Filter -> Audio sink"),
              std::string::npos)
        << output.soundLines[0];
    const std::string csvText = ReadFileText(csv.path);
    EXPECT_NE(csvText.find(",rate,after_skip,stream,bytes\n"), std::string::npos);
    const std::vector<CsvRow> video = CsvRowsOf(csvText, "video");
    const std::vector<CsvRow> inputs = CsvRowsOf(csvText, "audio");
    const std::vector<CsvRow> outputs = CsvRowsOf(csvText, "audio-out");
    ASSERT_EQ(video.size(), static_cast<size_t>(kSoundClipFrames));
    ASSERT_EQ(inputs.size(), static_cast<size_t>(output.audioSamplesIn));
    ASSERT_EQ(outputs.size(), static_cast<size_t>(output.audioSamplesOut));

    // The picture follows the one map: each sample starts where the one before stopped and
    // stops where the map puts its input stop; its length follows from the change points.
    ExpectOneChangePointForBoth(output, warnings, video, inputs);
    const std::vector<MapPoint> points = ReportedMap(output);
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(video[i].cells[2], i == 0 ? 0.0 : video[i - 1].cells[3], kUnitMs / 2);
        EXPECT_NEAR(video[i].cells[3], MapMs(points, video[i].cells[1]), kRoundingMs);
        EXPECT_EQ(video[i].rate, RateAt(points, video[i].cells[0]));
    }
    // Each sound sample's row carries the rate in force at its input start.
    for (const CsvRow& row : inputs) {
        EXPECT_EQ(row.rate, RateAt(points, row.cells[0])) << row.cells[0];
    }
    EXPECT_NEAR(static_cast<double>(output.outputDuration) / kMs,
                MapMs(points, video.back().cells[1]), kRoundingMs);

    // All the sound went in, and came out by the same map: round(N / rate) for the frames
    // of each segment, within one frame per segment.
    EXPECT_NEAR(static_cast<double>(output.audioFramesIn), kSoundClipAudioFrames, 2048);
    EXPECT_GT(output.audioSamplesOut, 0);
    EXPECT_LE(std::llabs(output.audioFramesOut - output.audioFramesExpected),
              static_cast<long long>(points.size()));
    // Frame times are whole 100 ns units: start and stop each round down.
    const double framesTime = static_cast<double>(output.audioFramesOut) * 1.0e7 / 48000;
    EXPECT_NEAR(static_cast<double>(output.audioOutputDuration), framesTime, 1.0);

    const std::string wavFile = ReadFileText(wav.path);
    ExpectWavOfTheOutput(wavFile, output, param.expectedTag);
    const WavHeader header = ReadWav(wavFile);
    ASSERT_GT(header.blockAlign, 0);
    EXPECT_EQ(ExpectedFramesFromRows(inputs, header.blockAlign, points),
              output.audioFramesExpected);

    // The sound's output samples with their times, contiguous, and their bytes the WAV's.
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
    ExpectSyncWithinTheGoals(output, document["sync"], points, video.back().cells[1]);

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
// the sound stops at the first of its samples that starts there or later, also when,
// without a clock, it had run past that before the picture got there; the WAV file ends
// with it.
TEST(SoundTest, TheFrameLimitEndsTheSoundWithThePicture) {
    const TempFile wav(L"dynrate-frames.wav");
    const HostOutput output =
        PlayOk(L"--frames 10 --rate 2 --quiet --input " +
               Quoted(TestMediaPath(L"sound-yuy2-pcm.avi")) + L" --audio-out " + Quoted(wav.path));

    EXPECT_EQ(output.playedSamples, 10);
    EXPECT_EQ(output.outputDuration, 200 * kMs);
    EXPECT_GT(output.audioOutputDuration, 0);
    // At most one output buffer of the sound past the end (the filter's are under 50 ms).
    EXPECT_LE(output.audioOutputDuration, 250 * kMs);
    ExpectWavOfTheOutput(ReadFileText(wav.path), output, WAVE_FORMAT_PCM);
}

} // namespace
