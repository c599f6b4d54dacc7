// The three ways the stretcher makes output: copying the input (rate 1), silence (outside
// the pitch range) and similarity-placed windows (every other rate). A change of way
// cross-fades from the continuation of what came before.
#include <algorithm>
#include <cmath>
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
    const int64_t remaining = end - m_outputPosition;
    const int stride = StrideFrames(m_map[piece].rate);
    const int overlap = OverlapFrames(m_map[piece].rate);
    const int length = remaining >= stride + overlap ? stride : static_cast<int>(remaining);
    const bool joining = m_lastSource != Source::None;
    const double start = static_cast<double>(m_outputPosition);
    // A window shows the input its middle maps to; the first of a segment starts at the
    // segment's start.
    const double ideal = joining ? m_map.InputPosition(piece, start + length / 2.0) - length / 2.0
                                 : m_map.InputPosition(piece, start);
    const auto anchor = static_cast<int64_t>(std::floor(ideal + 0.5));
    int lowest = joining ? -m_search : 0;
    int highest = joining ? m_search : 0;
    if (!m_ended) {
        if (anchor + highest + length + overlap > m_inputEnd ||
            m_outputPosition + length > MappedOutputFrames()) {
            return false;
        }
    } else {
        // Keep the frames shown within the input where the search range allows.
        highest = static_cast<int>(
            std::clamp<int64_t>(m_inputEnd - anchor - length, -3 * int64_t{m_search}, highest));
        lowest = std::min(lowest, highest);
    }
    lowest = static_cast<int>(std::max<int64_t>(lowest, m_bufferStart - anchor));
    highest = std::max(lowest, highest);
    PrepareTail();
    const int offset = joining ? FindBestOffset(m_tail.data(), SamplesAt(anchor), lowest, highest,
                                                overlap, m_coarseStep, m_channels)
                               : lowest;
    const int64_t from = anchor + offset;
    const auto frames = static_cast<size_t>(length);
    EmitJoined(SamplesAt(from), frames, joining ? static_cast<size_t>(overlap) : 0);
    StoreTail(SamplesAt(from + length));
    m_tailFrame = from + length;
    m_handOverWindows = 0;
    m_lastSource = Source::Stretch;
    return true;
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
