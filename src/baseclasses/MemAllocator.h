#pragma once
#include <windows.h>
#include <strmif.h>

#include <memory>
#include <vector>

#include "baseclasses/MediaSample.h"
#include "baseclasses/Unknown.h"
#include "platform/UniqueHandle.h"

// The pins' allocator: samples in one block of memory, committed and decommitted
// whole. Handing a sample out and taking it back waits on a slim lock and a
// condition variable only, never on a kernel object: under Wine each wait on or
// signal of a kernel object is a round trip to the server that costs more than
// copying a 1080p frame.
//
// Each sample out holds a reference to the allocator, so the allocator lives until
// the last comes back. A decommit with samples out frees the memory when the last
// returns; a commit before that keeps it.
class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    static HRESULT Create(IMemAllocator** allocator);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemAllocator
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request,
                               ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

    // A sample whose last reference went.
    void ReturnSample(CMediaSample* sample);

    // The largest alignment granted: the platform's allocation granularity.
    static constexpr long kMaxAlignment = 65536;

private:
    CMemAllocator();
    ~CMemAllocator() override;

    // Under the lock: the block for the set properties, each sample given its buffer.
    HRESULT AllocateLocked();
    // The distance from one buffer to the next.
    size_t StrideLocked() const;

    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_sampleFree = CONDITION_VARIABLE_INIT;
    ALLOCATOR_PROPERTIES m_properties = {};
    bool m_propertiesSet = false;
    bool m_committed = false;
    CUniqueVirtualMemory m_memory;
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
    std::vector<CMediaSample*> m_free;
};
