/*
 * Builds a DirectShow graph that plays a built-in clip or a media file through a rate-control
 * filter, runs it to the end and reports the times each sample had before and after that filter.
 * Build must succeed before Play, because it creates, adds and connects all that Play runs. While
 * the graph runs, the probe and sink observers feed the shared time line, and the sink's observer
 * also applies the rate schedule, while the calling thread only waits and prints progress. Once
 * the graph has stopped, Play turns the recorded entries into summaries, warnings and the
 * requested files.
 */
#include "dynrate/DemoGraph.h"

#include <evcode.h>
#include <algorithm>

#include "dynrate/AudioSummary.h"
#include "dynrate/GraphPins.h"
#include "dynrate/InputGaps.h"
#include "dynrate/MessageText.h"
#include "dynrate/OwnFilter.h"
#include "dynrate/ProgressText.h"
#include "dynrate/RunRecord.h"
#include "dynrate/StreamDiagnosis.h"
#include "dynrate/SyncFigures.h"
#include "dynrate/SyntheticClipSource.h"
#include "dynrate/TimeProbe.h"
#include "dynrate/TimeText.h"
#include "dynrate/TimelineSink.h"
#include "platform/Bstr.h"

using Microsoft::WRL::ComPtr;

namespace {

// Names under which filters join the graph. The rate filter has none here, because RateFilterName
// asks the filter itself.
const wchar_t kSourceName[] = L"Synthetic clip";
const wchar_t kFileSourceName[] = L"File Source";
const wchar_t kProbeName[] = L"Time probe";
const wchar_t kSinkName[] = L"Timeline sink";

// The platform's decoders for H.264, MPEG-4 and other compressed video.
const char kDecoderPackages[] = "apt-get install gstreamer1.0-libav gstreamer1.0-libav:i386";
// Its AV1 decoder comes with another package.
const char kAv1DecoderPackages[] =
    "apt-get install gstreamer1.0-plugins-bad gstreamer1.0-plugins-bad:i386";

// How to install the decoder for video of `format` (a name or a FourCC).
const char* DecoderPackagesFor(const std::string& format) {
    // The format can arrive as a name or as a FourCC, so both spellings of AV1 count; "H.264"
    // falls through to the general packages.
    return format == "AV1" || format == "AV01" ? kAv1DecoderPackages : kDecoderPackages;
}

// Without a clock nothing waits: a run that takes this long per second of clip, plus the
// margin, has hung. With a clock: the playing time plus the margin.
constexpr double kUnclockedMsPerClipSecond = 5000.0;
// Also the whole time limit when the clip's length is unknown, since the part that grows with the
// clip is then 0.
constexpr double kMarginMs = 30000.0;
// Progress goes to stderr once a run takes longer than this, then at this interval.
constexpr DWORD kProgressIntervalMs = 1000;

// Returns `hr` unchanged, so a caller can set the message and leave in one statement. `error` is
// written without a check and must not be null.
HRESULT Fail(HRESULT hr, std::string* error, const std::string& what) {
    *error = what + " (" + ResultText(hr) + ")";
    return hr;
}

// %g drops trailing zeros and keeps six significant digits: 1.0 gives "1" and 0.5 gives "0.5", so
// the text fits the buffer with room to spare.
std::string FormatRate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

} // namespace

CDemoGraph::CDemoGraph(const DynRateOptions& options, std::FILE* out)
    : m_options(options), m_out(out), m_timeline(out, !options.quiet),
      m_schedule(options.schedule) {}

// The order matters: AddOwnFilters adds the rate filter, so that must exist; ConnectChain needs
// every filter in the graph; AddSound comes last because it searches the source and names the clip
// in its messages. The first failure ends the build, with its reason already in `error`.
HRESULT CDemoGraph::Build(std::string* error) {
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot create the filter graph manager");
    }
    hr = m_module.Load(error);
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_module.CreateFilter(&m_rateFilter, error);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IQMVDynRateCtrl> rateControl;
    hr = m_rateFilter.As(&rateControl);
    if (FAILED(hr)) {
        return Fail(hr, error, "the filter has no IQMVDynRateCtrl");
    }
    // From here on m_rate is the way to the filter's rate: Play has it check the schedule, and
    // OnOutput has it make each change.
    m_rate.SetVideoControl(rateControl);
    hr = AddOwnFilters(error);
    if (FAILED(hr)) {
        return hr;
    }
    hr = AddSource(error);
    if (FAILED(hr)) {
        return hr;
    }
    hr = ConnectChain(error);
    if (FAILED(hr)) {
        return hr;
    }
    return AddSound(error);
}

// Missing or unplayable sound is fatal only when --audio-out asks for it, since that file could
// not be written. Otherwise the result is S_OK and the picture plays alone. A failure to create
// the audio filters is fatal in either case.
HRESULT CDemoGraph::AddSound(std::string* error) {
    const bool wanted = !m_options.inputFile.empty() && !m_options.noAudio;
    // The search runs only for a file whose sound is wanted; the built-in clip and --no-audio skip
    // it.
    if (!wanted || !m_audio.FindStream(m_source.Get())) {
        if (!m_options.audioOutFile.empty()) {
            *error = "cannot write " + NarrowText(m_options.audioOutFile) + ": " + m_clipText +
                     " has no sound stream; leave out --audio-out";
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT hr = m_audio.CreateFilters(error);
    if (FAILED(hr)) {
        return hr;
    }
    // Kept apart from `error`, because a failed connection may end as a mere warning, and a
    // successful Build should leave no failure text behind.
    std::string soundError;
    hr = m_audio.Connect(m_graph.Get(), &soundError);
    if (FAILED(hr)) {
        if (!m_options.audioOutFile.empty()) {
            *error = "cannot write " + NarrowText(m_options.audioOutFile) + ": the sound of " +
                     m_clipText + " does not play: " + soundError;
            return hr;
        }
        std::fprintf(stderr,
                     "dynrate: warning: the sound of %s does not play: %s; the picture plays "
                     "alone (--no-audio leaves the sound out)\n",
                     m_clipText.c_str(), soundError.c_str());
        return S_OK;
    }
    // Reached only once the sound is connected, so m_rate is never given the control of a branch
    // that does not play.
    m_rate.SetAudioFilter(m_audio.Control());
    if (m_options.audioOutFile.empty()) {
        return S_OK;
    }
    return m_audio.OpenWav(m_options.audioOutFile, error);
}

// The raw m_probe and m_sink give access to methods that IBaseFilter lacks. The ComPtr beside each
// holds the reference, so the raw pointers are good only as long as those are kept.
HRESULT CDemoGraph::AddOwnFilters(std::string* error) {
    HRESULT hr = CreateOwnFilter(&m_probe, &m_probeFilter);
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot create the time probe");
    }
    hr = CreateOwnFilter(&m_sink, &m_sinkFilter);
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot create the timeline sink");
    }
    // Both observers capture a bare `this` and are called while samples flow, so this object must
    // stay alive until the graph has stopped.
    m_probe->SetObserver([this](const SampleTimes& times) { OnInput(times); });
    m_sink->SetObserver([this](const SampleTimes& times) { OnOutput(times); });
    m_sink->SetFrameLimit(m_options.frames);
    // Held in a local because the table below stores only its c_str(), which must stay valid until
    // the loop has added the filters.
    const std::wstring rateFilterName = RateFilterName();
    const struct {
        IBaseFilter* filter;
        const wchar_t* name;
    } filters[] = {{m_probeFilter.Get(), kProbeName},
                   {m_rateFilter.Get(), rateFilterName.c_str()},
                   {m_sinkFilter.Get(), kSinkName}};
    for (const auto& entry : filters) {
        // Pins can be connected through the graph only when their filters belong to it, so this
        // comes before ConnectChain.
        hr = m_graph->AddFilter(entry.filter, entry.name);
        if (FAILED(hr)) {
            return Fail(hr, error, "cannot add " + NarrowText(entry.name) + " to the graph");
        }
    }
    return S_OK;
}

// A missing interface, a failed call or a null name gives a fixed name instead of an error, as the
// name is only a label.
std::wstring CDemoGraph::RateFilterName() {
    ComPtr<IQMAVBase> base;
    CBstr name;
    if (FAILED(m_rateFilter.As(&base)) || FAILED(base->GetFilterName(name.Receive())) ||
        name.Get() == nullptr) {
        return L"Rate control";
    }
    return name.Text();
}

// Sets m_source and m_clipText, which the later steps and messages rely on. An empty input file
// name selects the built-in clip.
HRESULT CDemoGraph::AddSource(std::string* error) {
    if (m_options.inputFile.empty()) {
        CSyntheticClipSource* source = nullptr;
        HRESULT hr = CreateOwnFilter(&source, &m_source);
        if (FAILED(hr)) {
            return Fail(hr, error, "cannot create the synthetic clip source");
        }
        SyntheticClip clip;
        // Without a positive frame count the clip keeps its own default length.
        if (m_options.frames > 0) {
            clip.frames = m_options.frames;
        }
        source->SetClip(clip);
        char text[96];
        // frameTime is in units of 100 ns, so 1.0e7 divided by it gives frames per second: 400000
        // gives 25.
        std::snprintf(text, sizeof text, "built-in, %ldx%ld YUY2, %g fps, %ld frames", clip.width,
                      clip.height, 1.0e7 / static_cast<double>(clip.frameTime), clip.frames);
        m_clipText = text;
        hr = m_graph->AddFilter(m_source.Get(), kSourceName);
        return FAILED(hr) ? Fail(hr, error, "cannot add the synthetic clip source") : S_OK;
    }
    wchar_t fullPath[MAX_PATH];
    const DWORD length = GetFullPathNameW(m_options.inputFile.c_str(), MAX_PATH, fullPath, nullptr);
    // GetFullPathNameW answers 0 on failure and the size it needs when the buffer is too small. In
    // neither case does `fullPath` hold the path, so it is not looked up and the file counts as
    // not found.
    const DWORD attributes =
        length == 0 || length >= MAX_PATH ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(fullPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = "cannot find the input file " + NarrowText(m_options.inputFile) +
                 ": check the name and the folder";
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // A folder has valid attributes and passes the check above, so it needs its own message.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = NarrowText(m_options.inputFile) + " is a folder: name a media file inside it";
        return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    }
    // Set before the source is added, because the failure text below already names the clip.
    m_clipText = NarrowText(fullPath);
    // AddSourceFilter picks the filter, loads the file and adds the filter to the graph itself, so
    // no AddFilter call follows.
    const HRESULT hr = m_graph->AddSourceFilter(fullPath, kFileSourceName, &m_source);
    return FAILED(hr) ? Fail(hr, error, m_clipText + " is not a media file the platform can read")
                      : S_OK;
}

// NotMedia and NoVideoStream return their own text; NoDecoder leaves the switch for the text below
// it. With format "AV1" and container "Matroska" that text says there is no decoder for its AV1
// video (Matroska file), then gives the AV1 packages.
std::string CDemoGraph::NoVideoText(const StreamDiagnosis& diagnosis) const {
    const std::string cannotPlay = "cannot play " + m_clipText + ": ";
    switch (diagnosis.problem) {
    case StreamProblem::NotMedia:
        return cannotPlay + "the platform reads no streams from it. Is it a media file?";
    case StreamProblem::NoVideoStream:
        return cannotPlay +
               "the platform finds no video stream in it, only other streams (sound, ...). "
               "If it does hold video, the platform may lack the decoder for it: " +
               kDecoderPackages;
    case StreamProblem::NoDecoder:
        break;
    }
    // An unknown container is left out altogether, so the message shows no empty brackets.
    const std::string container =
        diagnosis.container.empty() ? std::string() : " (" + diagnosis.container + " file)";
    return cannotPlay + "the platform has no decoder for its " + diagnosis.videoFormat + " video" +
           container + ": " + DecoderPackagesFor(diagnosis.videoFormat);
}

// Connects from the source downwards, because a transform filter usually knows what it can put out
// only once its input is connected.
HRESULT CDemoGraph::ConnectChain(std::string* error) {
    HRESULT hr = ConnectFilters(m_graph.Get(), m_source.Get(), m_probeFilter.Get());
    if (FAILED(hr)) {
        if (m_options.inputFile.empty()) {
            return Fail(hr, error, "cannot connect the built-in clip to the time probe");
        }
        // The stream is diagnosed only after the connection has failed, and only for a file; the
        // built-in clip has no missing decoder to explain.
        return Fail(
            hr, error,
            NoVideoText(DiagnoseVideoStream(m_graph.Get(), m_source.Get(), m_options.inputFile)));
    }
    hr = ConnectFilters(m_graph.Get(), m_probeFilter.Get(), m_rateFilter.Get());
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot connect the time probe to the rate filter");
    }
    hr = ConnectFilters(m_graph.Get(), m_rateFilter.Get(), m_sinkFilter.Get());
    if (FAILED(hr)) {
        return Fail(hr, error, "cannot connect the rate filter to the timeline sink");
    }
    return S_OK;
}

HRESULT CDemoGraph::CheckScheduledRates(std::string* error) {
    // Play calls this first, so a rate that the filter refuses ends the run before any sample
    // flows.
    return m_rate.Prepare(m_schedule, error);
}

HRESULT CDemoGraph::SelectClock(std::string* error) {
    if (m_options.useClock) {
        const HRESULT hr = m_graph->SetDefaultSyncSource();
        return FAILED(hr) ? Fail(hr, error, "cannot give the graph its default clock") : S_OK;
    }
    ComPtr<IMediaFilter> mediaFilter;
    HRESULT hr = m_graph.As(&mediaFilter);
    if (SUCCEEDED(hr)) {
        // The null clock has to be set explicitly: a graph left without a choice picks a default
        // clock when it runs, and would then play in real time.
        hr = mediaFilter->SetSyncSource(nullptr);
    }
    return FAILED(hr) ? Fail(hr, error, "cannot run the graph without a clock") : S_OK;
}

// In 100 ns units. A graph that cannot seek or tell its length gives 0, which the callers treat as
// unknown rather than as a failure.
REFERENCE_TIME CDemoGraph::GraphDuration() {
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    if (FAILED(m_graph.As(&seeking)) || FAILED(seeking->GetDuration(&duration))) {
        return 0;
    }
    return duration;
}

void CDemoGraph::PrintHeader(REFERENCE_TIME duration) {
    if (m_options.quiet) {
        return;
    }
    std::fprintf(m_out, "clip: %s\n", m_clipText.c_str());
    std::fprintf(m_out, "graph: %s\n", DescribeChain(m_source.Get()).c_str());
    if (m_audio.IsConnected()) {
        std::fprintf(m_out, "sound: %s\n", m_audio.Describe().c_str());
    }
    std::fprintf(m_out, "clock: %s\n",
                 m_options.useClock ? "the graph's default clock (real time)"
                                    : "none (samples as fast as they come)");
    std::string schedule = "rate " + FormatRate(m_schedule.InitialRate());
    for (const CRateSchedule::Change& change : m_schedule.Changes()) {
        // A change at time 0 is already covered by the initial rate at the start of the line.
        if (change.outputTime > 0) {
            schedule += ", " + FormatRate(change.rate) + " from " +
                        FormatMilliseconds(change.outputTime) + " ms";
        }
    }
    std::fprintf(m_out, "schedule: %s (output time)\n", schedule.c_str());
    if (duration > 0) {
        std::fprintf(m_out, "graph duration at rate %s: %s ms\n",
                     FormatRate(m_schedule.InitialRate()).c_str(),
                     FormatMilliseconds(duration).c_str());
    }
    std::fprintf(m_out, "%6s  %-32s   %-33s   %s\n", "sample", "input (clip) time",
                 "output (playback) time", "rate");
}

// The graph's duration is playing time, so multiplying by the rate gives clip time: 5 s at rate 2
// is a clip of 10 s. A negative duration becomes 0, that is, unknown.
REFERENCE_TIME CDemoGraph::ClipDuration(REFERENCE_TIME graphDuration) const {
    return static_cast<REFERENCE_TIME>(
        static_cast<double>(std::max<REFERENCE_TIME>(graphDuration, 0)) * m_schedule.InitialRate());
}

// A time limit from the options wins. Otherwise a 10 s clip gets 10 * 5000 + 30000 = 80000 ms
// without a clock, and with a clock and a slowest rate of 0.5 it gets 20000 + 30000 = 50000 ms.
// The cap of 4.0e9 keeps the value within a DWORD, whose largest value is about 4.29e9.
DWORD CDemoGraph::CompletionTimeoutMs(REFERENCE_TIME clipDuration) const {
    if (m_options.timeoutSeconds > 0.0) {
        return static_cast<DWORD>(std::min(m_options.timeoutSeconds * 1000.0, 4.0e9));
    }
    const double clipSeconds = static_cast<double>(clipDuration) / 1.0e7;
    if (!m_options.useClock) {
        return static_cast<DWORD>(
            std::min(clipSeconds * kUnclockedMsPerClipSecond + kMarginMs, 4.0e9));
    }
    // The slowest rate plays longest.
    const double playMs = clipSeconds * 1000.0 / m_schedule.SlowestRate();
    return static_cast<DWORD>(std::min(playMs + kMarginMs, 4.0e9));
}

// Waits in slices so that progress can be printed between them. A limit of 2500 ms gives slices of
// 1000, 1000 and 500 ms, with a progress line after the first two, then E_ABORT.
HRESULT CDemoGraph::WaitForEnd(IMediaEvent* events, DWORD timeoutMs, REFERENCE_TIME clipDuration,
                               long* eventCode) {
    DWORD waited = 0;
    for (;;) {
        // The last slice is cut to what is left, so `waited` never passes `timeoutMs` and the
        // unsigned subtraction cannot wrap.
        const DWORD step = std::min(kProgressIntervalMs, timeoutMs - waited);
        const HRESULT hr = events->WaitForCompletion(static_cast<long>(step), eventCode);
        // E_ABORT means only that this slice ran out. Any other result, the end of playback or a
        // real failure, goes to the caller.
        if (hr != E_ABORT) {
            return hr;
        }
        waited += step;
        if (waited >= timeoutMs) {
            return E_ABORT;
        }
        std::fprintf(
            stderr, "%s\n",
            ProgressText(m_timeline.PlayedCount(), waited, PlayedFraction(clipDuration)).c_str());
    }
}

double CDemoGraph::PlayedFraction(REFERENCE_TIME clipDuration) const {
    if (clipDuration <= 0) {
        return -1.0;
    }
    // Measured in input time, so rate changes during the run do not distort it.
    double fraction =
        static_cast<double>(m_timeline.PlayedInputStop()) / static_cast<double>(clipDuration);
    // A frame limit can end the run before the clip does.
    if (m_options.frames > 0) {
        // The larger share wins: with a limit of 100 frames, 50 played frames count as 0.5 even
        // when they cover little of a long clip.
        fraction = std::max(fraction, static_cast<double>(m_timeline.PlayedCount()) /
                                          static_cast<double>(m_options.frames));
    }
    // Below 0 means unknown to the caller, so a clip whose times start before zero must not give a
    // negative share.
    return std::max(fraction, 0.0);
}

// Finds the latest output stop among the played samples and reports the entries at or after it.
// With an end of 10 s, an entry at exactly 10 s is reported too, because no frame followed to play
// at its rate.
void CDemoGraph::WarnOfUnusedScheduleEntries(const std::vector<TimelineEntry>& played) {
    REFERENCE_TIME end = 0;
    for (const TimelineEntry& entry : played) {
        if (entry.output.hasTimes) {
            end = std::max(end, entry.output.stop);
        }
    }
    for (const CRateSchedule::Change& change : m_schedule.Changes()) {
        if (change.outputTime > 0 && change.outputTime >= end) {
            std::fprintf(stderr,
                         "dynrate: warning: schedule entry %s=%s lies past the end of the clip "
                         "(%s of output): it never applied\n",
                         FormatSeconds(change.outputTime).c_str(), FormatRate(change.rate).c_str(),
                         FormatSeconds(end).c_str());
        }
    }
}

// Concerns only runs where picture and sound share their rate changes. It compares input times, as
// the shared change may lie further on in the clip than the picture had come.
void CDemoGraph::WarnOfLateChanges(const std::vector<TimelineEntry>& played) {
    if (!m_rate.IsLinked()) {
        return;
    }
    REFERENCE_TIME end = 0;
    for (const TimelineEntry& entry : played) {
        if (entry.input.hasTimes) {
            end = std::max(end, entry.input.stop);
        }
    }
    const char reason[] = "the sound had run ahead of the picture (without a clock nothing paces "
                          "the two; --clock does)";
    const std::vector<AppliedChange> applied = m_rate.Applied();
    for (size_t i = 1; i < applied.size(); ++i) {
        const std::string entry =
            FormatSeconds(applied[i].entry.outputTime) + "=" + FormatRate(applied[i].entry.rate);
        // Two changes at the same input time leave the first no stretch of the clip. If both set
        // the same rate the picture still plays at it, so that is not reported.
        const bool overtaken = i + 1 < applied.size() && applied[i + 1].input == applied[i].input &&
                               applied[i + 1].entry.rate != applied[i].entry.rate;
        if (overtaken) {
            std::fprintf(stderr,
                         "dynrate: warning: schedule entry %s never applied: the next one took "
                         "effect at the same input time, %s ms; %s\n",
                         entry.c_str(), FormatMilliseconds(applied[i].input).c_str(), reason);
        } else if (applied[i].input >= end) {
            std::fprintf(stderr,
                         "dynrate: warning: schedule entry %s took effect at input %s ms, after "
                         "the picture's last frame: %s\n",
                         entry.c_str(), FormatMilliseconds(applied[i].input).c_str(), reason);
        }
    }
}

// Play calls this before it judges how playback ended, so the sound's summary is printed even
// after a timeout. Without connected sound it leaves `run` untouched.
HRESULT CDemoGraph::FinishSound(const std::vector<TimelineEntry>& played, RunRecord* run,
                                std::string* error) {
    if (!m_audio.IsConnected()) {
        return S_OK;
    }
    run->hasAudio = true;
    const std::vector<AppliedChange> applied = m_rate.Applied();
    run->audio = m_audio.Run();
    // The rates go into run->audio first, because the mapping, the sync figures and the summary
    // below are all made from it.
    AssignAudioRates(applied, &run->audio);
    run->audioMap = MapAudioInputs(run->audio, applied);
    run->sync = MeasureSync(played, run->audio, applied);
    PrintAudioSummary(m_out, run->audio, applied, run->sync);
    return m_audio.FinishWav(error) ? S_OK : E_FAIL;
}

// Completes the record that FinishSound began, then writes the files from it. An empty path means
// the file was not asked for. The first failure stops the loop, so a failed CSV file means no JSON
// or plot file either.
HRESULT CDemoGraph::WriteFiles(const std::vector<TimelineEntry>& played, RunRecord* run,
                               std::string* error) {
    run->clip = m_clipText;
    run->samples = played;
    run->schedule = m_schedule.Changes();
    run->qualityMessageTimes = m_probe->QualityMessageTimes();
    const MissingFrames missing = CountMissingFrames(played, run->qualityMessageTimes);
    run->framesSkipped = missing.skipped;
    run->inputGapFrames = missing.inputGaps;
    const struct {
        const std::wstring& path;
        bool (*write)(const std::wstring&, const RunRecord&, std::string*);
    } files[] = {{m_options.csvFile, WriteCsvFile},
                 {m_options.jsonFile, WriteJsonFile},
                 {m_options.plotFile, WritePlotFile}};
    for (const auto& file : files) {
        if (!file.path.empty() && !file.write(file.path, *run, error)) {
            return E_FAIL;
        }
    }
    return S_OK;
}

// Checks the rates and sets the clock while the graph is still stopped, then runs, waits, stops
// and reports. Errors are judged in order: timeout, failed wait, wrong end event, nothing played,
// sound failure.
HRESULT CDemoGraph::Play(std::string* error) {
    HRESULT hr = CheckScheduledRates(error);
    if (FAILED(hr)) {
        return hr;
    }
    hr = SelectClock(error);
    if (FAILED(hr)) {
        return hr;
    }
    // Read before the graph runs, when no later entry of the schedule has applied yet, so
    // ClipDuration can work back from the initial rate alone.
    const REFERENCE_TIME duration = GraphDuration();
    PrintHeader(duration);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    hr = m_graph.As(&control);
    if (SUCCEEDED(hr)) {
        // mingw's headers give IMediaEvent no __uuidof.
        hr = m_graph->QueryInterface(IID_IMediaEvent,
                                     reinterpret_cast<void**>(events.GetAddressOf()));
    }
    if (FAILED(hr)) {
        return Fail(hr, error, "the graph has no IMediaControl or IMediaEvent");
    }
    hr = control->Run();
    if (FAILED(hr)) {
        // A failed Run can leave some filters already started, so the graph is stopped all the
        // same.
        control->Stop();
        return Fail(hr, error, "the graph does not run");
    }
    const REFERENCE_TIME clipDuration = ClipDuration(duration);
    const DWORD timeoutMs = CompletionTimeoutMs(clipDuration);
    long eventCode = 0;
    const HRESULT waited = WaitForEnd(events.Get(), timeoutMs, clipDuration, &eventCode);
    // Stopping ends the flow of samples, so the observers add nothing more while the time line is
    // read below.
    control->Stop();
    m_timeline.PrintSummary(m_probe->QualityMessageTimes());
    const std::vector<TimelineEntry> played = m_timeline.PlayedEntries();
    RunRecord run;
    // The result is held back, so that a timeout or a failed playback is reported ahead of a
    // problem with the sound.
    const HRESULT finished = FinishSound(played, &run, error);
    if (waited == E_ABORT) {
        *error = "playback did not complete within " + std::to_string(timeoutMs / 1000) +
                 " s: give it longer with --timeout SECONDS";
        return E_ABORT;
    }
    if (FAILED(waited)) {
        return Fail(waited, error, "waiting for the end of playback failed");
    }
    // The wait also succeeds when playback ends through an error or a user abort; only the event
    // code tells these from a normal end.
    if (eventCode != EC_COMPLETE) {
        *error =
            "playback ended with event " + std::to_string(eventCode) + " instead of EC_COMPLETE";
        return E_FAIL;
    }
    // A graph can signal completion without having delivered a sample, so EC_COMPLETE alone does
    // not prove that anything played.
    if (played.empty()) {
        *error = "no sample reached the end of the graph: the clip played nothing";
        return E_FAIL;
    }
    if (FAILED(finished)) {
        return finished;
    }
    // The warnings come only after a complete run; after a broken one, entries that were simply
    // not reached would be reported as mistakes in the schedule.
    WarnOfUnusedScheduleEntries(played);
    WarnOfLateChanges(played);
    return WriteFiles(played, &run, error);
}

// Records the clip times before the rate filter changes them, so that OnOutput can get an entry
// with both input and output.
void CDemoGraph::OnInput(const SampleTimes& times) {
    m_timeline.AddInput(times);
}

// Runs for each sample at the sink: it records the sample, ends the sound at the frame limit, then
// makes a schedule change that is due. A sample without times is still recorded but triggers
// neither of the other two.
void CDemoGraph::OnOutput(const SampleTimes& times) {
    const TimelineEntry entry = m_timeline.AddOutput(times, m_rate.Applied());
    if (m_options.frames > 0 && m_timeline.PlayedCount() >= static_cast<size_t>(m_options.frames) &&
        times.hasTimes) {
        // The sound ends with the picture.
        m_audio.EndAt(times.stop);
    }
    CRateSchedule::Change change{};
    // Asks with the sample's stop, where the next one begins, so the change is requested at a
    // frame boundary and not inside the frame just played.
    if (!times.hasTimes || !m_schedule.NextChange(times.stop, &change)) {
        return;
    }
    // Without an input time the change is made with 0, and the note shows "-" so that the 0 is not
    // taken for a measured time.
    const REFERENCE_TIME videoInput = entry.input.hasTimes ? entry.input.stop : 0;
    const AppliedChange applied = m_rate.Change(change, videoInput, times.stop);
    if (!m_rate.IsLinked()) {
        m_timeline.PrintNote("rate %s from output %s ms (input %s ms)\n",
                             FormatRate(change.rate).c_str(),
                             FormatMilliseconds(times.stop).c_str(),
                             entry.input.hasTimes ? FormatMilliseconds(videoInput).c_str() : "-");
        return;
    }
    // Linked, both streams change where the shared map put the change: no earlier than the
    // furthest input either of them had reached.
    m_timeline.PrintNote("rate %s from output %s ms (input %s ms) for picture and sound, asked "
                         "at input %s ms\n",
                         FormatRate(change.rate).c_str(),
                         FormatMilliseconds(applied.output).c_str(),
                         FormatMilliseconds(applied.input).c_str(),
                         entry.input.hasTimes ? FormatMilliseconds(videoInput).c_str() : "-");
}
