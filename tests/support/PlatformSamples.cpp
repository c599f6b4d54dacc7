/*
 * Supplies media samples from a committed platform allocator. The constructor does the whole
 * setup, and without it the getters return null samples instead of failing.
 */
#include "support/PlatformSamples.h"

#include <uuids.h>

using Microsoft::WRL::ComPtr;

PlatformSamples::PlatformSamples(long count, long size) {
    ComPtr<IMemAllocator> allocator;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&allocator)))) {
        return;
    }
    // The last two values ask for an alignment of 1 and no prefix bytes.
    ALLOCATOR_PROPERTIES wanted{count, size, 1, 0};
    ALLOCATOR_PROPERTIES granted{};
    if (FAILED(allocator->SetProperties(&wanted, &granted)) || FAILED(allocator->Commit())) {
        return;
    }
    // Stored only after the commit succeeded, so a non-null member means that buffers can be
    // requested.
    m_allocator = allocator;
}

PlatformSamples::~PlatformSamples() {
    if (m_allocator) {
        m_allocator->Decommit();
    }
}

ComPtr<IMediaSample> PlatformSamples::Get() {
    ComPtr<IMediaSample> sample;
    if (m_allocator) {
        // Never blocks: a test that holds every buffer gets no sample instead.
        m_allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT);
    }
    return sample;
}

ComPtr<IMediaSample> PlatformSamples::WithTimes(REFERENCE_TIME start, REFERENCE_TIME stop) {
    ComPtr<IMediaSample> sample = Get();
    if (sample) {
        sample->SetTime(&start, &stop);
        // Two null pointers mark the media times as absent.
        sample->SetMediaTime(nullptr, nullptr);
    }
    return sample;
}
