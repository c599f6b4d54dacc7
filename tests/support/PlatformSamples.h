#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

// Real IMediaSample objects from the platform's memory allocator.
class PlatformSamples {
public:
    // Commits an allocator of `count` buffers of `size` bytes; check Ok() after.
    explicit PlatformSamples(long count = 4, long size = 64);
    ~PlatformSamples();
    PlatformSamples(const PlatformSamples&) = delete;
    PlatformSamples& operator=(const PlatformSamples&) = delete;

    bool Ok() const { return m_allocator != nullptr; }
    IMemAllocator* Allocator() const { return m_allocator.Get(); }

    // A fresh sample from the allocator.
    Microsoft::WRL::ComPtr<IMediaSample> Get();

    // A sample with the given time stamps and no media times.
    Microsoft::WRL::ComPtr<IMediaSample> WithTimes(REFERENCE_TIME start, REFERENCE_TIME stop);

private:
    Microsoft::WRL::ComPtr<IMemAllocator> m_allocator;
};
