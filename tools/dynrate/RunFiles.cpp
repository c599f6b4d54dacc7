/*
 * Writes a finished run to disk as a CSV table or a JSON document. Both writers read the same
 * RunRecord, add the sound only when hasAudio is set, and report any failure to open or write
 * through CannotWrite. The helpers turn reference times, which count 100 ns units, into
 * milliseconds and show absent times as empty cells or JSON null. For each sound input the record
 * must hold an audioMap entry at the same index.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "dynrate/MessageText.h"
#include "dynrate/RunRecord.h"
#include "dynrate/TimeText.h"

namespace {

// A file opened for binary writing, so that lines end in LF alone; closed with the scope.
class COutputFile {
public:
    explicit COutputFile(const std::wstring& path) : m_file(_wfopen(path.c_str(), L"wb")) {}
    ~COutputFile() {
        // Finish clears the pointer, so a file already closed there is not closed twice.
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    std::FILE* Get() const { return m_file; }
    // Closes the file; false when anything could not be written.
    bool Finish() {
        // The error flag has to be read before fclose, after which the stream may no longer be
        // used.
        const bool ok = std::ferror(m_file) == 0;
        // Buffered data may reach the disk only here, so a full disk can show up as a failed
        // close. It runs even after an earlier error, so the handle is released either way.
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok && closed;
    }

private:
    // Null when opening failed and after Finish; Finish itself needs an open file.
    std::FILE* m_file;
};

// Returns false in every case, so that a writer can end with `Finish() || CannotWrite(...)`.
bool CannotWrite(const std::wstring& path, std::string* error) {
    *error = "cannot write " + NarrowText(path) + ": check that its folder exists and is writable";
    return false;
}

std::string Cell(const SampleTimes& times, bool start) {
    return times.hasTimes ? FormatMilliseconds(start ? times.start : times.stop) : "";
}

std::string MediaCell(const SampleTimes& times, bool start) {
    // Media times have a flag of their own: a sample can have start and stop times without them,
    // or the reverse.
    if (!times.hasMediaTimes) {
        return "";
    }
    return std::to_string(start ? times.mediaStart : times.mediaStop);
}

nlohmann::json TimesJson(const SampleTimes& times) {
    if (!times.hasTimes) {
        return nullptr;
    }
    // A list of pairs that each begin with a string becomes a JSON object. A start of 400000 units
    // is written as 40.0 ms.
    return {{"start_ms", static_cast<double>(times.start) / 10000.0},
            {"stop_ms", static_cast<double>(times.stop) / 10000.0}};
}

double Milliseconds(REFERENCE_TIME time) {
    return static_cast<double>(time) / 10000.0;
}

// Puts a map entry into the form that Cell and TimesJson take, so mapped times are written like
// measured ones, including the case without times.
SampleTimes MappedTimes(const AudioMapEntry& mapped) {
    SampleTimes times;
    times.hasTimes = mapped.hasTimes;
    times.start = mapped.start;
    times.stop = mapped.stop;
    return times;
}

// The sound's rows after the picture's: its input samples with where the filter's map puts
// them ("audio"), then its output samples as they came out ("audio-out").
void WriteAudioRows(std::FILE* file, const RunRecord& run) {
    // One index serves both lists, since audioMap[i] says where the filter's map puts input i.
    for (size_t i = 0; i < run.audio.inputs.size(); ++i) {
        const AudioInputEntry& entry = run.audio.inputs[i];
        const SampleTimes mapped = MappedTimes(run.audioMap[i]);
        // The empty cells are the media times and the 0 is after_skip; the commas must keep
        // matching the header's eleven columns.
        std::fprintf(file, "%u,%s,%s,%s,%s,,,%g,0,audio,%ld\n", static_cast<unsigned>(i),
                     Cell(entry.times, true).c_str(), Cell(entry.times, false).c_str(),
                     Cell(mapped, true).c_str(), Cell(mapped, false).c_str(), entry.rate,
                     entry.bytes);
    }
    for (size_t i = 0; i < run.audio.outputs.size(); ++i) {
        const AudioOutputEntry& entry = run.audio.outputs[i];
        // Output samples have no input times, media times or rate, so those cells stay empty. They
        // are numbered from 0 again, which makes the stream column necessary to tell rows apart.
        std::fprintf(file, "%u,,,%s,%s,,,,0,audio-out,%ld\n", static_cast<unsigned>(i),
                     Cell(entry.times, true).c_str(), Cell(entry.times, false).c_str(),
                     entry.bytes);
    }
}

nlohmann::json SyncJson(const SyncFigures& sync) {
    nlohmann::json entries = nlohmann::json::array();
    for (const ChangeSync& change : sync.changes) {
        // "output_ms" is the time the schedule asked for, while "change_input_ms" and
        // "change_output_ms" are where the change took effect. An offset that was not measured
        // becomes null rather than 0, which would read as perfect sync.
        entries.push_back(
            {{"output_ms", Milliseconds(change.change.entry.outputTime)},
             {"rate", change.change.entry.rate},
             {"change_input_ms", Milliseconds(change.change.input)},
             {"change_output_ms", Milliseconds(change.change.output)},
             {"offset_ms", change.measured ? nlohmann::json(Milliseconds(change.offset))
                                           : nlohmann::json(nullptr)}});
    }
    nlohmann::json points = nlohmann::json::array();
    for (const SyncPoint& point : sync.points) {
        points.push_back({{"input_ms", Milliseconds(point.input)},
                          {"output_ms", Milliseconds(point.audioOutput)},
                          {"offset_ms", Milliseconds(point.Offset())}});
    }
    return {{"sound_samples_measured", sync.points.size()},
            {"largest_offset_ms", Milliseconds(sync.largest.Offset())},
            {"largest_at_output_ms", Milliseconds(sync.largest.audioOutput)},
            {"mean_distance_ms", sync.meanAbsoluteOffset / 10000.0},
            {"schedule", entries},
            {"points", points}};
}

void AddAudioJson(nlohmann::json* document, const RunRecord& run) {
    const AudioFormat& format = run.audio.format;
    (*document)["audio_format"] = {{"channels", format.channels},
                                   {"samples_per_second", format.samplesPerSecond},
                                   {"bits_per_sample", format.bitsPerSample},
                                   {"float", format.kind == AudioSampleKind::Float}};
    nlohmann::json inputs = nlohmann::json::array();
    // Goes by index, like the CSV rows, because each input is paired with its entry in audioMap.
    for (size_t i = 0; i < run.audio.inputs.size(); ++i) {
        const AudioInputEntry& entry = run.audio.inputs[i];
        inputs.push_back({{"input", TimesJson(entry.times)},
                          {"output", TimesJson(MappedTimes(run.audioMap[i]))},
                          {"bytes", entry.bytes},
                          {"rate", entry.rate}});
    }
    (*document)["audio_samples"] = inputs;
    // A separate list, as output samples are not matched one to one with the inputs.
    nlohmann::json outputs = nlohmann::json::array();
    for (const AudioOutputEntry& entry : run.audio.outputs) {
        outputs.push_back({{"output", TimesJson(entry.times)}, {"bytes", entry.bytes}});
    }
    (*document)["audio_output"] = outputs;
    (*document)["sync"] = SyncJson(run.sync);
}

} // namespace

// Opening empties an existing file at once, so a failure later on leaves an incomplete one behind.
bool WriteCsvFile(const std::wstring& path, const RunRecord& run, std::string* error) {
    COutputFile file(path);
    if (file.Get() == nullptr) {
        return CannotWrite(path, error);
    }
    std::fprintf(file.Get(), "sample,input_start_ms,input_stop_ms,output_start_ms,output_stop_ms,"
                             "media_start,media_stop,rate,after_skip,stream,bytes\n");
    for (size_t i = 0; i < run.samples.size(); ++i) {
        const TimelineEntry& entry = run.samples[i];
        // The strings from Cell and MediaCell are temporaries that live until the end of this
        // statement, so their c_str() pointers must not be kept beyond it. The row ends in a comma
        // because picture samples leave the bytes column empty.
        std::fprintf(file.Get(), "%u,%s,%s,%s,%s,%s,%s,%g,%d,video,\n", static_cast<unsigned>(i),
                     Cell(entry.input, true).c_str(), Cell(entry.input, false).c_str(),
                     Cell(entry.output, true).c_str(), Cell(entry.output, false).c_str(),
                     MediaCell(entry.input, true).c_str(), MediaCell(entry.input, false).c_str(),
                     entry.rate, entry.followsGap ? 1 : 0);
    }
    if (run.hasAudio) {
        WriteAudioRows(file.Get(), run);
    }
    // The message is written only when Finish fails; a good close ends the expression.
    return file.Finish() || CannotWrite(path, error);
}

bool WriteJsonFile(const std::wstring& path, const RunRecord& run, std::string* error) {
    // The whole document is built in memory, and the file is opened only once its text is
    // complete.
    nlohmann::json document;
    document["clip"] = run.clip;
    nlohmann::json schedule = nlohmann::json::array();
    for (const CRateSchedule::Change& change : run.schedule) {
        schedule.push_back({{"output_ms", static_cast<double>(change.outputTime) / 10000.0},
                            {"rate", change.rate}});
    }
    document["schedule"] = schedule;
    nlohmann::json quality = nlohmann::json::array();
    for (const REFERENCE_TIME time : run.qualityMessageTimes) {
        quality.push_back(static_cast<double>(time) / 10000.0);
    }
    document["quality_messages_input_ms"] = quality;
    document["frames_skipped"] = run.framesSkipped;
    document["input_gap_frames"] = run.inputGapFrames;
    nlohmann::json samples = nlohmann::json::array();
    // Covers every sample in the record; one without output times gets "output": null.
    for (const TimelineEntry& entry : run.samples) {
        nlohmann::json sample = {{"input", TimesJson(entry.input)},
                                 {"output", TimesJson(entry.output)},
                                 {"rate", entry.rate},
                                 {"after_skip", entry.followsGap}};
        // These two keys are left out when there are no media times, unlike "input" and "output",
        // which are then null. Readers must test for the keys.
        if (entry.input.hasMediaTimes) {
            sample["media_start"] = entry.input.mediaStart;
            sample["media_stop"] = entry.input.mediaStop;
        }
        samples.push_back(sample);
    }
    document["samples"] = samples;
    // Without sound the audio and "sync" keys are missing altogether, not empty.
    if (run.hasAudio) {
        AddAudioJson(&document, run);
    }
    // Texts from the ANSI code page may not be valid UTF-8: replaced, not thrown.
    const std::string text =
        document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    COutputFile file(path);
    if (file.Get() == nullptr) {
        return CannotWrite(path, error);
    }
    // A short write sets the stream's error flag, which Finish checks, so the result needs no test
    // here.
    std::fwrite(text.data(), 1, text.size(), file.Get());
    return file.Finish() || CannotWrite(path, error);
}
