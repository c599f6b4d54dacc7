#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Finds onsets in interleaved float input as it arrives: a block of about a millisecond
// whose mean energy rises well above the level of the blocks before it (and above a floor),
// at most one per refractory span, so a stretcher can keep them at their mapped time. The
// onset frame is the first frame of that block or the one before that is loud against the
// level. Input frames count from the last Reset.
class COnsetDetector {
public:
    void Reset(size_t channels, unsigned samplesPerSecond);
    // Looks at `frames` more frames.
    void Feed(const float* samples, size_t frames);

    // Input frames whose onsets are all known.
    int64_t Scanned() const { return m_blockStart; }
    // The onsets found and not dropped, oldest first.
    size_t Count() const { return m_onsets.size(); }
    int64_t At(size_t index) const { return m_onsets[index]; }
    void DropFirst() { m_onsets.pop_front(); }
    // Frames of one block, the detector's precision.
    int BlockFrames() const { return m_blockFrames; }

private:
    void EndBlock();
    int64_t RiseFrame(double threshold) const;

    size_t m_channels = 1;
    int m_blockFrames = 1;
    int m_refractoryBlocks = 1;
    int64_t m_blockStart = 0;
    int m_blockFill = 0;
    double m_blockEnergy = 0.0;
    // Loudest channel's square of each frame of this block and the one before.
    std::vector<float> m_peaks;
    // Mean energies of the blocks before, as a ring, and their sum.
    std::vector<double> m_levels;
    size_t m_levelNext = 0;
    size_t m_levelCount = 0;
    double m_levelSum = 0.0;
    int64_t m_blocksSinceOnset = 0;
    std::deque<int64_t> m_onsets;
};
