#pragma once
#include <cstddef>

// Copies a sample's bytes. Large buffers (a video frame well beyond the caches) are
// written with non-temporal stores, which skip reading the target lines in first and
// leave the caches to the data that is used next; small or misaligned targets take
// the plain copy.
void CopyFrameBytes(void* target, const void* source, size_t bytes);

// From this size up the streaming copy is used.
constexpr size_t kStreamingCopyMinBytes = size_t{1} << 20;
