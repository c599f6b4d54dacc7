/*
 * Turns pushed PCM into time-stretched PCM, making as much output as the input allows on every
 * Push, rate change and end of stream. Push keeps the input both as floats and as raw bytes, feeds
 * the onset detector and calls Produce, which repeats ProduceStep until it can go no further. Each
 * step asks the rate map which piece owns the next output frame and copies, hands over, stretches
 * or emits silence accordingly. Finished bytes wait in m_output for Pull. The two input buffers
 * start at m_bufferStart and must be trimmed together.
 */
#include "tempo/TempoStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tempo/SampleConversion.h"

namespace {

// Output stride at rate 0.5 and slower, at rate 1, and at rate 2 and faster (in between it
// slides). Below rate 1 the cross-fade stays that of rate 1: long windows with short joins
// (fewer joins in a slowed tone, and speech keeps its onsets). Above it the cross-fade grows
// from half the stride to a larger part at rate 2 and faster, where windows are short and
// a longer join smooths them. Search range at every rate. In seconds.
constexpr double kSlowStrideSeconds = 0.065;
constexpr double kUnitStrideSeconds = 0.030;
constexpr double kFastStrideSeconds = 0.020;
constexpr double kUnitOverlapShare = 0.5;
constexpr double kFastOverlapShare = 0.65;
constexpr double kSearchSeconds = 0.010;
constexpr double kOnsetSearchSeconds = 0.001;
// The coarse search pass looks at about this many values a second.
constexpr unsigned kCoarseSearchRate = 8000;
// Input kept before the window that reads furthest back is dropped in pieces at least this
// large, so dropping stays cheap.
constexpr int64_t kTrimFrames = 8192;

int FramesOf(double seconds, unsigned samplesPerSecond) {
    return static_cast<int>(std::lround(seconds * samplesPerSecond));
}

// Moves everything that remains, so the cost grows with what is kept, not with what is dropped.
template <typename T> void DropFront(std::vector<T>& values, size_t count) {
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace

CTempoStretcher::CTempoStretcher() {
    SetFormat(TempoFormat{});
}

bool CTempoStretcher::SetFormat(const TempoFormat& format) {
    if (!IsSupportedFormat(format)) {
        return false;
    }
    m_format = format;
    m_channels = format.channels;
    m_frameBytes = BytesPerFrame(format);
    m_slowStride = FramesOf(kSlowStrideSeconds, format.samplesPerSecond);
    m_unitStride = FramesOf(kUnitStrideSeconds, format.samplesPerSecond);
    m_fastStride = FramesOf(kFastStrideSeconds, format.samplesPerSecond);
    m_search = FramesOf(kSearchSeconds, format.samplesPerSecond);
    m_onsetSearch = FramesOf(kOnsetSearchSeconds, format.samplesPerSecond);
    // At 48000 Hz the step is 6; at 8000 Hz it is 1, which turns the coarse pass off.
    m_coarseStep = std::max(1, static_cast<int>(format.samplesPerSecond / kCoarseSearchRate));
    // Needs the strides and channel count set above. The overlap is longest at rate 1 (720 frames
    // at 48000 Hz), so this size holds the cross-fade of any rate.
    m_tail.assign(static_cast<size_t>(OverlapFrames(1.0)) * m_channels, 0.0F);
    Reset();
    return true;
}

int CTempoStretcher::StrideFrames(double rate) const {
    if (rate < 1.0) {
        const double slide = std::clamp(2.0 * (1.0 - rate), 0.0, 1.0);
        // At 48000 Hz the strides are 3120, 1440 and 960 frames, so rate 0.75, halfway along the
        // slide, gives 2280.
        return static_cast<int>(std::lround(m_unitStride + slide * (m_slowStride - m_unitStride)));
    }
    const double slide = std::clamp(rate - 1.0, 0.0, 1.0);
    return static_cast<int>(std::lround(m_unitStride + slide * (m_fastStride - m_unitStride)));
}

int64_t CTempoStretcher::HistoryFrames() const {
    // At 48000 Hz this is 2 * (2 * 3120 + 480) = 13440 frames.
    return int64_t{2} * (2 * m_slowStride + m_search);
}

int CTempoStretcher::OverlapFrames(double rate) const {
    // Rates below 1 are raised to 1 here, for the stride as well as the share, so slowing down
    // lengthens the window but not its join.
    const double faster = std::max(rate, 1.0);
    const double slide = std::min(faster - 1.0, 1.0);
    const double share = kUnitOverlapShare + slide * (kFastOverlapShare - kUnitOverlapShare);
    return static_cast<int>(StrideFrames(faster) * share);
}

bool CTempoStretcher::SetRate(double rate) {
    if (!IsRateInRange(rate)) {
        return false;
    }
    if (rate == m_rate) {
        return true;
    }
    // Stored even after the end of the stream, where the map stays as it is; the next Reset starts
    // its segment at this rate.
    m_rate = rate;
    if (!m_ended) {
        // The change takes effect at the end of the input pushed so far, so frames already taken
        // keep their old rate even if their output is not made yet.
        m_map.ChangeRate(m_inputEnd, rate);
        Produce();
    }
    return true;
}

bool CTempoStretcher::Push(const void* data, size_t frames) {
    if (m_ended) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t oldFrames = m_samples.size() / m_channels;
    m_raw.insert(m_raw.end(), bytes, bytes + frames * m_frameBytes);
    m_samples.resize((oldFrames + frames) * m_channels);
    // Taken after the resize, which may move the buffer.
    float* added = m_samples.data() + oldFrames * m_channels;
    SamplesToFloat(m_format.sampleType, bytes, added, frames * m_channels);
    // Fed before Produce, so the steps it runs can already see the onsets in this input.
    m_onsets.Feed(added, frames);
    m_inputEnd += static_cast<int64_t>(frames);
    Produce();
    return true;
}

void CTempoStretcher::EndOfStream() {
    if (m_ended) {
        return;
    }
    // Set before Produce, so that the steps stop at OutputTarget. The padding below is not added
    // to m_inputEnd, so it adds nothing to the output's length.
    m_ended = true;
    // Zeros after the end, so the last windows and their search read no further checks.
    const auto padding = static_cast<size_t>(HistoryFrames());
    m_samples.resize(m_samples.size() + padding * m_channels, 0.0F);
    Produce();
}

void CTempoStretcher::Reset() {
    m_map.Reset(m_rate);
    m_ended = false;
    m_bufferStart = 0;
    m_inputEnd = 0;
    m_samples.clear();
    m_raw.clear();
    m_outputPosition = 0;
    m_output.clear();
    m_outputRead = 0;
    m_lastSource = Source::None;
    m_copyOffset = 0;
    m_tailFrame = 0;
    m_handOverWindows = 0;
    m_onsets.Reset(m_channels, m_format.samplesPerSecond);
    m_onsetFloor = 0;
}

size_t CTempoStretcher::ReadyFrames() const {
    return (m_output.size() - m_outputRead) / m_frameBytes;
}

size_t CTempoStretcher::Pull(void* target, size_t maxFrames) {
    const size_t frames = std::min(maxFrames, ReadyFrames());
    const size_t bytes = frames * m_frameBytes;
    // With nothing to copy, `target` is not touched.
    if (bytes > 0) {
        std::memcpy(target, m_output.data() + m_outputRead, bytes);
    }
    m_outputRead += bytes;
    if (m_outputRead == m_output.size()) {
        m_output.clear();
        m_outputRead = 0;
    } else if (m_outputRead > m_output.size() / 2) {
        DropFront(m_output, m_outputRead);
        m_outputRead = 0;
    }
    return frames;
}

void CTempoStretcher::Produce() {
    while (ProduceStep()) {
    }
    TrimInput();
}

bool CTempoStretcher::ProduceStep() {
    if (m_ended && m_outputPosition >= OutputTarget()) {
        return false;
    }
    const size_t piece = m_map.PieceAt(m_outputPosition);
    int64_t end = m_map.PieceEnd(piece);
    if (m_ended) {
        end = std::min(end, OutputTarget());
    }
    const double rate = m_map[piece].rate;
    if (rate == 1.0) {
        if (m_lastSource == Source::Stretch && m_tailFrame != CopyPosition(piece)) {
            return HandOverStep(piece, end);
        }
        return CopyStep(piece, end);
    }
    if (rate < MinStretchRate || rate > MaxStretchRate) {
        return SilenceStep(piece, end);
    }
    return StretchStep(piece, end);
}

int64_t CTempoStretcher::OutputTarget() const {
    return static_cast<int64_t>(std::floor(m_map.OutputPosition(m_inputEnd) + 0.5));
}

int64_t CTempoStretcher::MappedOutputFrames() const {
    return static_cast<int64_t>(std::floor(m_map.OutputPosition(m_inputEnd)));
}

const float* CTempoStretcher::SamplesAt(int64_t frame) const {
    return m_samples.data() + static_cast<size_t>(frame - m_bufferStart) * m_channels;
}

void CTempoStretcher::StoreTail(const float* source) {
    if (source == nullptr) {
        std::fill(m_tail.begin(), m_tail.end(), 0.0F);
        return;
    }
    std::copy(source, source + m_tail.size(), m_tail.begin());
}

void CTempoStretcher::PrepareTail() {
    if (m_lastSource == Source::Copy) {
        StoreTail(SamplesAt(m_outputPosition + m_copyOffset));
    } else if (m_lastSource == Source::Silence) {
        StoreTail(nullptr);
    }
}

void CTempoStretcher::EmitJoined(const float* source, size_t frames, size_t fade) {
    const size_t count = frames * m_channels;
    m_block.resize(count);
    if (source != nullptr) {
        std::copy(source, source + count, m_block.begin());
    } else {
        std::fill(m_block.begin(), m_block.end(), 0.0F);
    }
    fade = std::min(fade, frames);
    for (size_t frame = 0; frame < fade; ++frame) {
        const auto weight =
            static_cast<float>(static_cast<double>(frame + 1) / static_cast<double>(fade + 1));
        for (size_t channel = 0; channel < m_channels; ++channel) {
            const size_t i = frame * m_channels + channel;
            m_block[i] = m_tail[i] + weight * (m_block[i] - m_tail[i]);
        }
    }
    EmitFloat(m_block.data(), frames);
}

void CTempoStretcher::EmitFloat(const float* samples, size_t frames) {
    const size_t old = m_output.size();
    m_output.resize(old + frames * m_frameBytes);
    FloatToSamples(m_format.sampleType, samples, m_output.data() + old, frames * m_channels);
    m_outputPosition += static_cast<int64_t>(frames);
}

void CTempoStretcher::TrimInput() {
    m_map.DropBefore(m_outputPosition);
    const size_t piece = m_map.PieceAt(m_outputPosition);
    const double reading = m_map.InputPosition(piece, static_cast<double>(m_outputPosition));
    const int64_t keepFrom =
        std::min(m_inputEnd, static_cast<int64_t>(std::floor(reading)) - HistoryFrames());
    const int64_t drop = keepFrom - m_bufferStart;
    if (drop < kTrimFrames || m_ended) {
        return;
    }
    const auto frames = static_cast<size_t>(drop);
    DropFront(m_samples, frames * m_channels);
    DropFront(m_raw, frames * m_frameBytes);
    m_bufferStart = keepFrom;
}
