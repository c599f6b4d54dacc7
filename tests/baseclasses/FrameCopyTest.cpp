/*
 * Copies patterned blocks with CopyFrameBytes for each combination of size, target offset and
 * source offset, then checks the copied bytes and the filler on both sides of them. Both buffers
 * are first brought to a 64-byte boundary, so the offsets alone decide the alignment, wherever the
 * heap placed the vectors.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "baseclasses/FrameCopy.h"

namespace {

// Every byte arrives and none beyond, on both sides of the streaming threshold, with
// tails that are not whole lines and with aligned and misaligned buffers.
TEST(FrameCopy, CopiesExactlyTheBytes) {
    const size_t sizes[] = {0,
                            1,
                            63,
                            kStreamingCopyMinBytes - 1,
                            kStreamingCopyMinBytes,
                            kStreamingCopyMinBytes + 17,
                            kStreamingCopyMinBytes + 64 * 3 + 5};
    const size_t targetOffsets[] = {0, 16, 1, 8};
    const size_t sourceOffsets[] = {0, 3};
    // Room for up to 63 bytes of alignment plus the largest offset, 16, which still leaves at
    // least 49 filler bytes behind the copy to check.
    constexpr size_t kSlack = 128;
    for (size_t size : sizes) {
        std::vector<unsigned char> source(size + kSlack);
        for (size_t i = 0; i < source.size(); ++i) {
            // 31 is odd, so the pattern repeats only after 256 bytes and a copy shifted by less
            // than that shows up as a mismatch.
            source[i] = static_cast<unsigned char>(i * 31 + 7);
        }
        for (size_t targetOffset : targetOffsets) {
            for (size_t sourceOffset : sourceOffsets) {
                std::vector<unsigned char> target(size + kSlack, 0xEE);
                // Offsets from a 64-byte boundary inside each buffer.
                const size_t targetBase =
                    (64 - (reinterpret_cast<uintptr_t>(target.data()) & 63u)) & 63u;
                const size_t sourceBase =
                    (64 - (reinterpret_cast<uintptr_t>(source.data()) & 63u)) & 63u;
                unsigned char* to = target.data() + targetBase + targetOffset;
                const unsigned char* from = source.data() + sourceBase + sourceOffset;
                CopyFrameBytes(to, from, size);
                for (size_t i = 0; i < size; ++i) {
                    ASSERT_EQ(to[i], from[i]) << "size " << size << " byte " << i;
                }
                for (unsigned char* p = target.data(); p < to; ++p) {
                    ASSERT_EQ(*p, 0xEE) << "size " << size << " before the target";
                }
                for (unsigned char* p = to + size; p < target.data() + target.size(); ++p) {
                    ASSERT_EQ(*p, 0xEE) << "size " << size << " after the target";
                }
            }
        }
    }
}

} // namespace
