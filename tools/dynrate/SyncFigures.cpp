#include "dynrate/SyncFigures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUnitsPerSecond = 1.0e7;

int64_t FramesOf(const AudioInputEntry& entry, const AudioFormat& format) {
    return format.blockAlign == 0 || entry.bytes <= 0 ? 0 : entry.bytes / format.blockAlign;
}

REFERENCE_TIME Interpolate(REFERENCE_TIME t, REFERENCE_TIME from, REFERENCE_TIME to,
                           REFERENCE_TIME outFrom, REFERENCE_TIME outTo) {
    const double span = static_cast<double>(to - from);
    const double part = span > 0 ? static_cast<double>(t - from) / span : 0.0;
    return outFrom +
           static_cast<REFERENCE_TIME>(std::llround(part * static_cast<double>(outTo - outFrom)));
}

// The picture's samples that carry both times, in input order.
std::vector<const TimelineEntry*> TimedVideo(const std::vector<TimelineEntry>& video) {
    std::vector<const TimelineEntry*> timed;
    for (const TimelineEntry& entry : video) {
        if (entry.input.hasTimes && entry.output.hasTimes) {
            timed.push_back(&entry);
        }
    }
    return timed;
}

// The picture's output time at input time `t`, along its samples and straight across the
// gaps between them; false outside the input the picture covered.
bool VideoOutputAt(const std::vector<const TimelineEntry*>& video, REFERENCE_TIME t,
                   REFERENCE_TIME* output) {
    // The first sample that starts after t; the one before it holds t or ends before it.
    const auto after = std::upper_bound(
        video.begin(), video.end(), t,
        [](REFERENCE_TIME time, const TimelineEntry* entry) { return time < entry->input.start; });
    if (after == video.begin()) {
        return false;
    }
    const TimelineEntry& entry = **(after - 1);
    if (t <= entry.input.stop) {
        *output = Interpolate(t, entry.input.start, entry.input.stop, entry.output.start,
                              entry.output.stop);
        return true;
    }
    if (after == video.end()) {
        return false;
    }
    *output = Interpolate(t, entry.input.stop, (*after)->input.start, entry.output.stop,
                          (*after)->output.start);
    return true;
}

// The first video sample at change `number` or later.
const TimelineEntry* FirstVideoAtChange(const std::vector<TimelineEntry>& video, unsigned number) {
    for (const TimelineEntry& entry : video) {
        if (entry.change >= number && entry.input.hasTimes && entry.output.hasTimes) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

std::vector<AudioMapEntry> MapAudioInputs(const AudioRun& audio) {
    std::vector<AudioMapEntry> map(audio.inputs.size());
    if (audio.outputs.empty() || !audio.outputs.front().times.hasTimes ||
        audio.format.samplesPerSecond == 0) {
        return map;
    }
    const REFERENCE_TIME origin = audio.outputs.front().times.start;
    const double unitsPerFrame = kUnitsPerSecond / audio.format.samplesPerSecond;
    double outputFrames = 0.0;
    for (size_t i = 0; i < audio.inputs.size(); ++i) {
        const AudioInputEntry& entry = audio.inputs[i];
        AudioMapEntry& mapped = map[i];
        mapped.hasTimes = entry.times.hasTimes;
        mapped.start =
            origin + static_cast<REFERENCE_TIME>(std::llround(outputFrames * unitsPerFrame));
        outputFrames += static_cast<double>(FramesOf(entry, audio.format)) / entry.rate;
        mapped.stop =
            origin + static_cast<REFERENCE_TIME>(std::llround(outputFrames * unitsPerFrame));
    }
    return map;
}

int64_t ExpectedAudioOutputFrames(const AudioRun& audio) {
    int64_t total = 0;
    int64_t segmentFrames = 0;
    for (size_t i = 0; i < audio.inputs.size(); ++i) {
        const AudioInputEntry& entry = audio.inputs[i];
        segmentFrames += FramesOf(entry, audio.format);
        const bool segmentEnds =
            i + 1 == audio.inputs.size() || audio.inputs[i + 1].change != entry.change;
        if (segmentEnds) {
            total += std::llround(static_cast<double>(segmentFrames) / entry.rate);
            segmentFrames = 0;
        }
    }
    return total;
}

int64_t AudioInputFrames(const AudioRun& audio) {
    int64_t total = 0;
    for (const AudioInputEntry& entry : audio.inputs) {
        total += FramesOf(entry, audio.format);
    }
    return total;
}

int64_t AudioOutputFrames(const AudioRun& audio) {
    int64_t total = 0;
    for (const AudioOutputEntry& entry : audio.outputs) {
        total += audio.format.blockAlign == 0 ? 0 : entry.bytes / audio.format.blockAlign;
    }
    return total;
}

SyncFigures MeasureSync(const std::vector<TimelineEntry>& video, const AudioRun& audio,
                        const std::vector<CRateSchedule::Change>& applied) {
    SyncFigures figures;
    const std::vector<AudioMapEntry> map = MapAudioInputs(audio);
    const std::vector<const TimelineEntry*> timedVideo = TimedVideo(video);
    std::vector<unsigned> pointChange;
    double absoluteSum = 0.0;
    for (size_t i = 0; i < audio.inputs.size(); ++i) {
        SyncPoint point;
        point.input = audio.inputs[i].times.start;
        if (!map[i].hasTimes || !VideoOutputAt(timedVideo, point.input, &point.videoOutput)) {
            continue;
        }
        point.audioOutput = map[i].start;
        figures.points.push_back(point);
        pointChange.push_back(audio.inputs[i].change);
        absoluteSum += std::abs(static_cast<double>(point.Offset()));
        if (figures.points.size() == 1 ||
            std::llabs(point.Offset()) > std::llabs(figures.largest.Offset())) {
            figures.largest = point;
        }
    }
    if (!figures.points.empty()) {
        figures.meanAbsoluteOffset = absoluteSum / static_cast<double>(figures.points.size());
    }
    for (size_t number = 0; number < applied.size(); ++number) {
        ChangeSync sync;
        sync.change = applied[number];
        const TimelineEntry* videoChange = FirstVideoAtChange(video, static_cast<unsigned>(number));
        for (size_t i = 0; videoChange != nullptr && i < figures.points.size(); ++i) {
            // Both streams play at the entry's rate from here on.
            if (pointChange[i] >= number && figures.points[i].input >= videoChange->input.start) {
                sync.measured = pointChange[i] == number;
                sync.offset = figures.points[i].Offset();
                sync.outputTime = figures.points[i].audioOutput;
                break;
            }
        }
        figures.changes.push_back(sync);
    }
    return figures;
}
