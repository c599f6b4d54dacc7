/*
 * Copies a block of bytes, with SSE2 streaming stores that bypass the cache for large blocks and
 * memcpy otherwise. CopyFrameBytes picks the path by size and target alignment, StreamLines moves
 * whole 64-byte lines, and memcpy finishes the tail. Source and target must not overlap.
 */
#include "baseclasses/FrameCopy.h"

#include <emmintrin.h>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kLine = 64;

// Target 16-byte aligned, bytes a multiple of 64; the source may be misaligned.
void StreamLines(unsigned char* target, const unsigned char* source, size_t bytes) {
    // Every load address lies a multiple of 16 bytes from the start, so this one test holds for
    // the whole loop.
    const bool alignedSource = (reinterpret_cast<uintptr_t>(source) & 15u) == 0;
    for (size_t offset = 0; offset < bytes; offset += kLine) {
        const unsigned char* from = source + offset;
        __m128i a;
        __m128i b;
        __m128i c;
        __m128i d;
        if (alignedSource) {
            a = _mm_load_si128(reinterpret_cast<const __m128i*>(from));
            b = _mm_load_si128(reinterpret_cast<const __m128i*>(from + 16));
            c = _mm_load_si128(reinterpret_cast<const __m128i*>(from + 32));
            d = _mm_load_si128(reinterpret_cast<const __m128i*>(from + 48));
        } else {
            a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
            d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        }
        __m128i* to = reinterpret_cast<__m128i*>(target + offset);
        // A streaming store faults on a target that isn't 16-byte aligned, which is why
        // CopyFrameBytes sends such targets to memcpy.
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    }
    // Orders the streaming stores before the sample is handed on.
    _mm_sfence();
}

} // namespace

void CopyFrameBytes(void* target, const void* source, size_t bytes) {
    unsigned char* to = static_cast<unsigned char*>(target);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    if (bytes < kStreamingCopyMinBytes || (reinterpret_cast<uintptr_t>(to) & 15u) != 0) {
        std::memcpy(to, from, bytes);
        return;
    }
    // Rounds down to whole lines; the mask works because 64 is a power of two. 1,000,050 bytes
    // would split into 1,000,000 streamed and a tail of 50.
    const size_t streamed = bytes & ~(kLine - 1);
    StreamLines(to, from, streamed);
    std::memcpy(to + streamed, from + streamed, bytes - streamed);
}
