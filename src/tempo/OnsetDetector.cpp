/*
 * Splits interleaved input into short blocks and compares each block's mean energy with the
 * average of the blocks before it. Reset must come first, as it sizes the buffers; Feed then
 * gathers frames across calls of any length and runs EndBlock at each full block. EndBlock tests
 * the block, has RiseFrame date the onset, and only then lets the block into the level.
 */
#include "tempo/OnsetDetector.h"

#include <algorithm>

namespace {

// Block length, the level's span of blocks before, the rise against it and the floor an
// onset's block needs (mean square; about -60 dBFS), and the shortest span between onsets.
constexpr double kBlockSeconds = 0.001;
constexpr size_t kLevelBlocks = 20;
constexpr double kRise = 8.0;
constexpr double kFloor = 1e-6;
constexpr double kRefractorySeconds = 0.1;

} // namespace

void COnsetDetector::Reset(size_t channels, unsigned samplesPerSecond) {
    m_channels = std::max<size_t>(1, channels);
    // Rounded to whole frames and at least 1, so a block can always fill: 48000 Hz gives 48
    // frames, 44100 Hz gives 44.
    m_blockFrames = std::max(1, static_cast<int>(kBlockSeconds * samplesPerSecond + 0.5));
    m_refractoryBlocks = static_cast<int>(kRefractorySeconds / kBlockSeconds);
    m_blockStart = 0;
    m_blockFill = 0;
    m_blockEnergy = 0.0;
    m_peaks.assign(static_cast<size_t>(2 * m_blockFrames), 0.0F);
    m_levels.assign(kLevelBlocks, 0.0);
    m_levelNext = 0;
    m_levelCount = 0;
    m_levelSum = 0.0;
    // Starts as if the refractory span had passed, so the first block with a full level behind it
    // may hold an onset.
    m_blocksSinceOnset = m_refractoryBlocks;
    m_onsets.clear();
}

void COnsetDetector::Feed(const float* samples, size_t frames) {
    for (size_t frame = 0; frame < frames; ++frame) {
        const float* values = samples + frame * m_channels;
        float peak = 0.0F;
        double energy = 0.0;
        for (size_t channel = 0; channel < m_channels; ++channel) {
            const float square = values[channel] * values[channel];
            peak = std::max(peak, square);
            energy += square;
        }
        // New peaks go into the second half; the first half holds the previous block.
        m_peaks[static_cast<size_t>(m_blockFrames + m_blockFill)] = peak;
        m_blockEnergy += energy;
        if (++m_blockFill == m_blockFrames) {
            EndBlock();
        }
    }
}

void COnsetDetector::EndBlock() {
    const double energy =
        m_blockEnergy / (static_cast<double>(m_blockFrames) * static_cast<double>(m_channels));
    const double level = m_levelCount == 0 ? 0.0 : m_levelSum / static_cast<double>(m_levelCount);
    ++m_blocksSinceOnset;
    // A full level span is needed: sound at the very start of a segment is no onset.
    if (m_levelCount == kLevelBlocks && energy > kFloor && energy > kRise * level &&
        m_blocksSinceOnset > m_refractoryBlocks) {
        m_onsets.push_back(RiseFrame(kRise * level));
        m_blocksSinceOnset = 0;
    }
    // The ring starts as zeros, so subtracting the replaced slot is right even before the ring is
    // full.
    m_levelSum += energy - m_levels[m_levelNext];
    m_levels[m_levelNext] = energy;
    m_levelNext = (m_levelNext + 1) % kLevelBlocks;
    m_levelCount = std::min(m_levelCount + 1, kLevelBlocks);
    std::copy(m_peaks.begin() + m_blockFrames, m_peaks.end(), m_peaks.begin());
    m_blockStart += m_blockFrames;
    m_blockFill = 0;
    m_blockEnergy = 0.0;
}

// Runs before m_blockStart moves on. With 48-frame blocks, m_blockStart 960 and the first loud
// peak at index 40, the onset is 912 + 40 = 952, in the block before.
int64_t COnsetDetector::RiseFrame(double threshold) const {
    const auto loud = std::find_if(m_peaks.begin(), m_peaks.end(),
                                   [threshold](float peak) { return peak > threshold; });
    const int64_t first = m_blockStart - m_blockFrames;
    if (loud == m_peaks.end() || first < 0) {
        return m_blockStart;
    }
    return first + (loud - m_peaks.begin());
}
