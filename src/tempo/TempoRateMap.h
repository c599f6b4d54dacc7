#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The map from input to output frame positions of one segment: piecewise linear, a new
// piece wherever the rate changed, each input frame taking 1/rate output frames. Output
// positions are kept as exact fractions of the whole, so rounding never adds up across
// changes. Each piece owns the output frames from its first one (its start, rounded) to
// the next piece's first.
class CTempoRateMap {
public:
    struct Piece {
        int64_t inputStart;
        double outputStart;
        int64_t firstOutputFrame;
        double rate;
    };

    // One piece at `rate` from the segment start.
    void Reset(double rate);
    // The rate from input frame `inputPosition` on (at or after the last change).
    void ChangeRate(int64_t inputPosition, double rate);

    // The ideal output position of input position `inputPosition`.
    double OutputPosition(int64_t inputPosition) const;
    // The piece that owns output frame `outputFrame`.
    size_t PieceAt(int64_t outputFrame) const;
    // The input position that output position `outputPosition` shows, by piece `piece`.
    double InputPosition(size_t piece, double outputPosition) const;
    // The first output frame after piece `piece`; INT64_MAX for the last.
    int64_t PieceEnd(size_t piece) const;
    const Piece& operator[](size_t piece) const { return m_pieces[piece]; }
    double CurrentRate() const { return m_pieces.back().rate; }

    // Forgets the pieces wholly before output frame `outputFrame`.
    void DropBefore(int64_t outputFrame);

private:
    std::vector<Piece> m_pieces{{0, 0.0, 0, 1.0}};
};
