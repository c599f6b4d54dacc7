/*
 * Works out where each input sample of the sound lands in output time and how far that lies from
 * the picture at the same input time. AssignAudioRates has to run first: it stores in each entry
 * the index of the change in force, from which the splitting of samples at change points starts.
 * The mapping then adds up frames divided by their rate, counted from the first output's start,
 * and MeasureSync looks up the picture at each mapped sample's input time. The expected frame
 * total uses the same splitting, so it rests on the same rates as the positions.
 */
#include "dynrate/SyncFigures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUnitsPerSecond = 1.0e7;
// An integer, so that PiecesOf can split samples without floating point.
constexpr int64_t kWholeUnitsPerSecond = 10000000;

// Integer division drops an incomplete last frame: 4098 bytes at a block size of 4 are 1024
// frames.
int64_t FramesOf(const AudioInputEntry& entry, const AudioFormat& format) {
    return format.blockAlign == 0 || entry.bytes <= 0 ? 0 : entry.bytes / format.blockAlign;
}

// Frames of a run at one entry's rate.
struct RatePiece {
    int64_t frames;
    // Index into the list of applied changes.
    unsigned change;
};

// A sample's frames by the entry each plays at: a change point inside the sample splits it
// at the nearest frame.
std::vector<RatePiece> PiecesOf(const AudioInputEntry& entry, const AudioFormat& format,
                                const std::vector<AppliedChange>& applied) {
    const int64_t frames = FramesOf(entry, format);
    std::vector<RatePiece> pieces;
    int64_t done = 0;
    unsigned change = entry.change;
    // A sample without times cannot be split and stays whole at entry.change. The loop ends at the
    // first change at or after the stop, so the changes must be in input order.
    for (size_t next = change + 1;
         entry.times.hasTimes && next < applied.size() && applied[next].input < entry.times.stop;
         ++next) {
        // Adding half the divisor rounds to the nearest frame: at 48000 Hz a point 2500000 units
        // into the sample gives frame 12000. The clamp keeps pieces from going negative and their
        // sum equal to the sample's frames, even when the data is shorter than its time stamps
        // say.
        const int64_t at = std::clamp<int64_t>(
            ((applied[next].input - entry.times.start) * format.samplesPerSecond +
             kWholeUnitsPerSecond / 2) /
                kWholeUnitsPerSecond,
            done, frames);
        pieces.push_back({at - done, change});
        done = at;
        change = static_cast<unsigned>(next);
    }
    // Added in every case, so the result is never empty, which AssignAudioRates relies on when it
    // calls back(). This piece may hold 0 frames.
    pieces.push_back({frames - done, change});
    return pieces;
}

// Only distances go through double, so large absolute times keep their exact units. An empty or
// backward input span gives outFrom instead of a division by zero.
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
            // Points into the caller's vector, which must stay unchanged while the result is in
            // use.
            timed.push_back(&entry);
        }
    }
    return timed;
}

// Within one picture sample: straight from its start to its stop, or, when a change point
// lies inside it, at the old rate up to the point and straight on to the stop from there.
REFERENCE_TIME WithinSample(const TimelineEntry& entry, const std::vector<AppliedChange>& applied,
                            REFERENCE_TIME t) {
    const RateInForce atStart = RateAt(applied, entry.input.start);
    // The stop is exclusive: a change exactly there belongs to the next sample, hence one unit
    // less.
    const RateInForce atStop = RateAt(applied, entry.input.stop - 1);
    if (atStop.change == atStart.change) {
        return Interpolate(t, entry.input.start, entry.input.stop, entry.output.start,
                           entry.output.stop);
    }
    // With input from 0 to 400000, an old rate of 2 and the change at 200000, the bend lies 100000
    // units after the output start.
    const REFERENCE_TIME bend = applied[atStart.change + 1].input;
    const REFERENCE_TIME bendOutput =
        entry.output.start + static_cast<REFERENCE_TIME>(std::llround(
                                 static_cast<double>(bend - entry.input.start) / atStart.rate));
    return t <= bend ? Interpolate(t, entry.input.start, bend, entry.output.start, bendOutput)
                     : Interpolate(t, bend, entry.input.stop, bendOutput, entry.output.stop);
}

// The picture's output time at input time `t`, along its samples and straight across the
// gaps between them; false outside the input the picture covered.
bool VideoOutputAt(const std::vector<const TimelineEntry*>& video,
                   const std::vector<AppliedChange>& applied, REFERENCE_TIME t,
                   REFERENCE_TIME* output) {
    // The first sample that starts after t; the one before it holds t or ends before it.
    const auto after = std::upper_bound(
        video.begin(), video.end(), t,
        [](REFERENCE_TIME time, const TimelineEntry* entry) { return time < entry->input.start; });
    // Either t lies before the first sample or there are no samples.
    if (after == video.begin()) {
        return false;
    }
    const TimelineEntry& entry = **(after - 1);
    if (t <= entry.input.stop) {
        *output = WithinSample(entry, applied, t);
        return true;
    }
    // Past the last sample's stop there is no next start to draw the line to.
    if (after == video.end()) {
        return false;
    }
    *output = Interpolate(t, entry.input.stop, (*after)->input.start, entry.output.stop,
                          (*after)->output.start);
    return true;
}

} // namespace

void AssignAudioRates(const std::vector<AppliedChange>& applied, AudioRun* audio) {
    unsigned previous = 0;
    for (AudioInputEntry& entry : audio->inputs) {
        // A sample without times carries on with the change at which the one before it ended. The
        // 0.0 is not read, as the rate comes from the list below.
        const RateInForce inForce =
            entry.times.hasTimes ? RateAt(applied, entry.times.start) : RateInForce{0.0, previous};
        entry.change = inForce.change;
        entry.rate = applied.empty() ? 1.0 : applied[inForce.change].entry.rate;
        // PiecesOf starts from entry.change, so that must be set by now. The last piece counts,
        // because a change inside this sample already holds for the next.
        previous = PiecesOf(entry, audio->format, applied).back().change;
    }
}

std::vector<AudioMapEntry> MapAudioInputs(const AudioRun& audio,
                                          const std::vector<AppliedChange>& applied) {
    std::vector<AudioMapEntry> map(audio.inputs.size());
    // Without these there is no origin, scale or rate, so the entries keep their defaults.
    if (audio.outputs.empty() || !audio.outputs.front().times.hasTimes ||
        audio.format.samplesPerSecond == 0 || applied.empty()) {
        return map;
    }
    const REFERENCE_TIME origin = audio.outputs.front().times.start;
    const double unitsPerFrame = kUnitsPerSecond / audio.format.samplesPerSecond;
    // Kept fractional and rounded only when turned into a time, so rounding errors do not pile up.
    // At 48000 Hz, 1024 frames at rate 2 add 512 output frames, or 106667 units.
    double outputFrames = 0.0;
    for (size_t i = 0; i < audio.inputs.size(); ++i) {
        const AudioInputEntry& entry = audio.inputs[i];
        AudioMapEntry& mapped = map[i];
        mapped.hasTimes = entry.times.hasTimes;
        mapped.start =
            origin + static_cast<REFERENCE_TIME>(std::llround(outputFrames * unitsPerFrame));
        // Samples without times add their frames too, or all later ones would be mapped too early.
        for (const RatePiece& piece : PiecesOf(entry, audio.format, applied)) {
            outputFrames += static_cast<double>(piece.frames) / applied[piece.change].entry.rate;
        }
        mapped.stop =
            origin + static_cast<REFERENCE_TIME>(std::llround(outputFrames * unitsPerFrame));
    }
    return map;
}

int64_t ExpectedAudioOutputFrames(const AudioRun& audio,
                                  const std::vector<AppliedChange>& applied) {
    // Frames are gathered per change and rounded once for each. Three samples of 1001 frames at
    // rate 2 give 3003 / 2, rounded to 1502; rounding each sample would give 1503.
    std::vector<int64_t> framesAt(applied.size(), 0);
    for (const AudioInputEntry& entry : audio.inputs) {
        for (const RatePiece& piece : PiecesOf(entry, audio.format, applied)) {
            // With no applied changes framesAt is empty, and the total stays 0.
            if (piece.change < framesAt.size()) {
                framesAt[piece.change] += piece.frames;
            }
        }
    }
    int64_t total = 0;
    for (size_t i = 0; i < applied.size(); ++i) {
        total += std::llround(static_cast<double>(framesAt[i]) / applied[i].entry.rate);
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
                        const std::vector<AppliedChange>& applied) {
    SyncFigures figures;
    const std::vector<AudioMapEntry> map = MapAudioInputs(audio, applied);
    const std::vector<const TimelineEntry*> timedVideo = TimedVideo(video);
    // Runs parallel to figures.points: element i is the change in force where point i's sample
    // starts.
    std::vector<unsigned> pointChange;
    double absoluteSum = 0.0;
    for (size_t i = 0; i < audio.inputs.size(); ++i) {
        SyncPoint point;
        point.input = audio.inputs[i].times.start;
        if (!map[i].hasTimes ||
            !VideoOutputAt(timedVideo, applied, point.input, &point.videoOutput)) {
            continue;
        }
        point.audioOutput = map[i].start;
        figures.points.push_back(point);
        pointChange.push_back(audio.inputs[i].change);
        absoluteSum += std::abs(static_cast<double>(point.Offset()));
        // The first point is taken whatever its size; later an equal offset does not replace the
        // earlier one.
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
        // Both streams play at the entry's rate from its change point on.
        const auto first = std::find(pointChange.begin(), pointChange.end(), number);
        if (first != pointChange.end()) {
            const SyncPoint& point =
                figures.points[static_cast<size_t>(first - pointChange.begin())];
            sync.measured = true;
            sync.offset = point.Offset();
            sync.outputTime = point.audioOutput;
        }
        figures.changes.push_back(sync);
    }
    return figures;
}
