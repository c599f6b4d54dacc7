// The three ways the stretcher makes output: copying the input (rate 1), silence (outside
// the pitch range) and similarity-placed windows (every other rate). A change of way
// cross-fades from the continuation of what came before.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tempo/SimilaritySearch.h"
#include "tempo/TempoStretcher.h"

namespace {

// The correlation a hand-over window needs at first (a tone's cross-fade then dips by about
// 1 %), and how much less each further window needs.
constexpr double kHandOverThreshold = 0.95;
constexpr double kHandOverThresholdStep = 0.01;
// Windows at first that only take an in-phase peak nearer the copy's offset, and otherwise
// continue the stretched sound where it is: a periodic sound (harmonics) has no such peak,
// and a short return to 1.0 (a rate that keeps switching) then slips no phase.
constexpr int kHoldWindows = 16;

} // namespace

bool CTempoStretcher::CopyStep(size_t piece, int64_t end) {
    const int64_t offset = m_map[piece].inputStart - m_map[piece].firstOutputFrame;
    const int64_t available =
        std::min(m_inputEnd - (m_outputPosition + offset), end - m_outputPosition);
    if (available <= 0) {
        return false;
    }
    const bool joining =
        m_lastSource != Source::None && (m_lastSource != Source::Copy || m_copyOffset != offset);
    if (joining) {
        int64_t fade = std::min<int64_t>(OverlapFrames(1.0), end - m_outputPosition);
        if (available < fade && !m_ended) {
            return false;
        }
        fade = std::min(fade, available);
        PrepareTail();
        const auto frames = static_cast<size_t>(fade);
        EmitJoined(SamplesAt(m_outputPosition + offset), frames, frames);
    } else {
        const size_t from = static_cast<size_t>(m_outputPosition + offset - m_bufferStart);
        const auto* bytes = m_raw.data() + from * m_frameBytes;
        m_output.insert(m_output.end(), bytes,
                        bytes + static_cast<size_t>(available) * m_frameBytes);
        m_outputPosition += available;
    }
    m_lastSource = Source::Copy;
    m_copyOffset = offset;
    return true;
}

bool CTempoStretcher::SilenceStep(size_t piece, int64_t end) {
    const int64_t limit = m_ended ? end : std::min(end, MappedOutputFrames());
    const int64_t available = limit - m_outputPosition;
    if (available <= 0) {
        return false;
    }
    size_t frames = static_cast<size_t>(available);
    size_t fade = 0;
    if (m_lastSource != Source::None && m_lastSource != Source::Silence) {
        const int64_t wanted =
            std::min<int64_t>(OverlapFrames(m_map[piece].rate), end - m_outputPosition);
        if (available < wanted && !m_ended) {
            return false;
        }
        PrepareTail();
        fade = std::min(frames, static_cast<size_t>(wanted));
        frames = fade;
    }
    EmitJoined(nullptr, frames, fade);
    m_lastSource = Source::Silence;
    return true;
}

bool CTempoStretcher::StretchStep(size_t piece, int64_t end) {
    const double rate = m_map[piece].rate;
    const int64_t remaining = end - m_outputPosition;
    StretchWindow window;
    window.stride = StrideFrames(rate);
    window.overlap = OverlapFrames(rate);
    window.length =
        remaining >= window.stride + window.overlap ? window.stride : static_cast<int>(remaining);
    window.joining = m_lastSource != Source::None;
    // Onsets are kept from the second window of a segment on, never at 1.0 (the piece's
    // last window before copying).
    const bool onsets = window.joining && rate != 1.0;
    if (onsets && !OnsetsKnown(window)) {
        return false;
    }
    int64_t nextStart = INT64_MAX;
    size_t next = 0;
    if (onsets) {
        DropShownOnsets(piece);
        window.atOnset = OnsetWindowStart(0, window.overlap) - m_outputPosition < window.overlap;
        next = window.atOnset ? 1 : 0;
        nextStart = OnsetWindowStart(next, window.overlap);
    }
    if (nextStart - m_outputPosition < int64_t{window.length} + window.overlap) {
        // The window ends where the onset's starts, within the piece (a later piece's onset
        // may start its window here).
        window.length = static_cast<int>(
            std::min<int64_t>(remaining, std::max<int64_t>(std::min(window.overlap, window.length),
                                                           nextStart - m_outputPosition)));
    }
    if (window.atOnset) {
        PlaceAtOnset(window);
    } else {
        PlaceByMap(piece, onsets, window);
    }
    if (nextStart != INT64_MAX) {
        // Nothing of the next onset before its own window, the cross-fade's frames included.
        window.highest =
            std::min(window.highest, m_onsets.At(next) - m_onsets.BlockFrames() - window.length -
                                         window.overlap - window.anchor);
        window.lowest = std::min(window.lowest, window.highest);
    }
    window.lowest = std::max(window.lowest, m_bufferStart - window.anchor);
    window.highest = std::max(window.lowest, window.highest);
    if (!m_ended && (window.anchor + window.highest + window.length + window.overlap > m_inputEnd ||
                     m_outputPosition + window.length > MappedOutputFrames())) {
        return false;
    }
    EmitWindow(window);
    return true;
}

bool CTempoStretcher::OnsetsKnown(const StretchWindow& window) const {
    if (m_ended) {
        return true;
    }
    // Every onset the next two windows might hold is known first.
    const double ahead =
        static_cast<double>(m_outputPosition) + window.stride + 2.0 * window.overlap;
    const double input = m_map.InputPosition(m_map.PieceAt(static_cast<int64_t>(ahead)), ahead);
    return static_cast<double>(m_onsets.Scanned()) >= input + m_onsets.BlockFrames();
}

void CTempoStretcher::PlaceAtOnset(StretchWindow& window) const {
    // The onset right at its mapped frame, after the cross-fade if it is not late.
    const int64_t onset = m_onsets.At(0);
    const auto mapped = static_cast<int64_t>(std::floor(m_map.OutputPosition(onset) + 0.5));
    window.anchor = onset - std::max<int64_t>(0, mapped - m_outputPosition);
    window.lowest = -m_onsetSearch;
    window.highest = m_onsetSearch;
}

void CTempoStretcher::PlaceByMap(size_t piece, bool onsets, StretchWindow& window) const {
    // A window shows the input its middle maps to; the first of a segment starts at the
    // segment's start.
    const double start = static_cast<double>(m_outputPosition);
    const double half = window.length / 2.0;
    const double ideal = window.joining ? m_map.InputPosition(piece, start + half) - half
                                        : m_map.InputPosition(piece, start);
    window.anchor = static_cast<int64_t>(std::floor(ideal + 0.5));
    window.lowest = window.joining ? -m_search : 0;
    window.highest = window.joining ? m_search : 0;
    if (m_ended) {
        // Keep the frames shown within the input where the search range allows.
        window.highest = std::clamp<int64_t>(m_inputEnd - window.anchor - window.length,
                                             -3 * int64_t{m_search}, window.highest);
        window.lowest = std::min(window.lowest, window.highest);
    }
    if (onsets) {
        // Not back into the last onset's window.
        window.lowest = std::max(window.lowest, m_onsetFloor - window.anchor);
        window.highest = std::max(window.highest, window.lowest);
    }
}

void CTempoStretcher::EmitWindow(const StretchWindow& window) {
    PrepareTail();
    const int offset = window.joining ? FindBestOffset(m_tail.data(), SamplesAt(window.anchor),
                                                       static_cast<int>(window.lowest),
                                                       static_cast<int>(window.highest),
                                                       window.overlap, m_coarseStep, m_channels)
                                      : static_cast<int>(window.lowest);
    const int64_t from = window.anchor + offset;
    const auto frames = static_cast<size_t>(window.length);
    EmitJoined(SamplesAt(from), frames, window.joining ? static_cast<size_t>(window.overlap) : 0);
    StoreTail(SamplesAt(from + window.length));
    m_tailFrame = from + window.length;
    if (window.atOnset) {
        m_onsetFloor = m_tailFrame;
    }
    m_handOverWindows = 0;
    m_lastSource = Source::Stretch;
}

void CTempoStretcher::DropShownOnsets(size_t piece) {
    int64_t shown = m_tailFrame;
    if (m_lastSource == Source::Copy) {
        shown = m_outputPosition + m_copyOffset;
    } else if (m_lastSource != Source::Stretch) {
        shown = static_cast<int64_t>(
            std::floor(m_map.InputPosition(piece, static_cast<double>(m_outputPosition))));
    }
    while (m_onsets.Count() > 0 && m_onsets.At(0) < shown) {
        m_onsets.DropFirst();
    }
}

int64_t CTempoStretcher::OnsetWindowStart(size_t index, int overlap) const {
    if (index >= m_onsets.Count()) {
        return INT64_MAX;
    }
    const auto mapped =
        static_cast<int64_t>(std::floor(m_map.OutputPosition(m_onsets.At(index)) + 0.5));
    return mapped - overlap;
}

int64_t CTempoStretcher::CopyPosition(size_t piece) const {
    return m_outputPosition + m_map[piece].inputStart - m_map[piece].firstOutputFrame;
}

bool CTempoStretcher::HandOverStep(size_t piece, int64_t end) {
    const int stride = StrideFrames(1.0);
    const int overlap = OverlapFrames(1.0);
    if (end - m_outputPosition < stride + overlap) {
        // The piece ends before a whole window: the next rate's windows join from here.
        return StretchStep(piece, end);
    }
    const int64_t anchor = CopyPosition(piece);
    const int64_t drift = m_tailFrame - anchor;
    const int64_t nearer = std::min<int64_t>(std::abs(drift) - 1, m_search);
    int reach = static_cast<int>(
        std::clamp<int64_t>(nearer, 0, std::max<int64_t>(0, anchor - m_bufferStart - 1)));
    if (m_handOverWindows + 1 >= MaxHandOverWindows) {
        reach = 0;
    }
    const bool holding = m_handOverWindows < kHoldWindows;
    const int64_t furthest = holding ? std::max<int64_t>(reach, drift) : reach;
    if (!m_ended && (anchor + furthest + stride + overlap > m_inputEnd ||
                     m_outputPosition + stride > MappedOutputFrames())) {
        return false;
    }
    const int64_t offset =
        holding ? HoldingOffset(anchor, reach, drift) : WalkingOffset(anchor, reach);
    const int64_t from = anchor + offset;
    EmitJoined(SamplesAt(from), static_cast<size_t>(stride), static_cast<size_t>(overlap));
    StoreTail(SamplesAt(from + stride));
    m_tailFrame = from + stride;
    ++m_handOverWindows;
    return true;
}

int64_t CTempoStretcher::HoldingOffset(int64_t anchor, int reach, int64_t drift) const {
    // A peak needs its neighbours: one frame beyond the reach is read.
    if (anchor - reach - 1 < m_bufferStart) {
        return drift;
    }
    int offset = 0;
    if (FindNearestGoodPeak(m_tail.data(), SamplesAt(anchor), reach, OverlapFrames(1.0), m_channels,
                            kHandOverThreshold, &offset)) {
        return offset;
    }
    return drift;
}

int64_t CTempoStretcher::WalkingOffset(int64_t anchor, int reach) const {
    const double threshold =
        kHandOverThreshold - kHandOverThresholdStep * (m_handOverWindows - kHoldWindows);
    return FindNearestGoodOffset(m_tail.data(), SamplesAt(anchor), reach, OverlapFrames(1.0),
                                 m_channels, threshold);
}
