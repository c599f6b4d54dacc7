/*
 * Converts frame positions between input and output through a list of linear pieces ordered by
 * input start. ChangeRate appends at the end and DropBefore removes from the front, which shifts
 * piece indices, so look them up again with PieceAt afterwards.
 */
#include "tempo/TempoRateMap.h"

#include <cmath>
#include <limits>

namespace {

int64_t RoundedFrame(double position) {
    return static_cast<int64_t>(std::floor(position + 0.5));
}

} // namespace

void CTempoRateMap::Reset(double rate) {
    m_pieces.assign(1, Piece{0, 0.0, 0, rate});
}

void CTempoRateMap::ChangeRate(int64_t inputPosition, double rate) {
    Piece& last = m_pieces.back();
    // Nothing lies between the two changes, so the rate is replaced rather than leaving an empty
    // piece.
    if (inputPosition <= last.inputStart) {
        last.rate = rate;
        return;
    }
    // Worked out before the new piece is added. After 1001 input frames at rate 2 it is 500.5, and
    // the new piece owns output from frame 501.
    const double outputStart = OutputPosition(inputPosition);
    m_pieces.push_back({inputPosition, outputStart, RoundedFrame(outputStart), rate});
}

double CTempoRateMap::OutputPosition(int64_t inputPosition) const {
    size_t piece = m_pieces.size() - 1;
    while (piece > 0 && m_pieces[piece].inputStart > inputPosition) {
        --piece;
    }
    const Piece& p = m_pieces[piece];
    return p.outputStart + static_cast<double>(inputPosition - p.inputStart) / p.rate;
}

size_t CTempoRateMap::PieceAt(int64_t outputFrame) const {
    size_t piece = 0;
    // When short pieces round to the same first frame, the latest owns it and the earlier ones own
    // none.
    while (piece + 1 < m_pieces.size() && m_pieces[piece + 1].firstOutputFrame <= outputFrame) {
        ++piece;
    }
    return piece;
}

double CTempoRateMap::InputPosition(size_t piece, double outputPosition) const {
    const Piece& p = m_pieces[piece];
    return static_cast<double>(p.inputStart) + (outputPosition - p.outputStart) * p.rate;
}

int64_t CTempoRateMap::PieceEnd(size_t piece) const {
    return piece + 1 < m_pieces.size() ? m_pieces[piece + 1].firstOutputFrame
                                       : std::numeric_limits<int64_t>::max();
}

void CTempoRateMap::DropBefore(int64_t outputFrame) {
    const size_t piece = PieceAt(outputFrame);
    if (piece > 0) {
        m_pieces.erase(m_pieces.begin(), m_pieces.begin() + static_cast<std::ptrdiff_t>(piece));
    }
}
