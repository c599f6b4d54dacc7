#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include "baseclasses/Unknown.h"

// The platform's memory allocator, except that it grants at most a given number of buffers,
// as an allocator short of memory would.
class CLimitedAllocator : public CUnknown, public IMemAllocator {
public:
    // Check *phr: the inner CLSID_MemoryAllocator may fail to be created.
    CLimitedAllocator(long maxBuffers, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request,
                               ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

private:
    Microsoft::WRL::ComPtr<IMemAllocator> m_inner;
    long m_maxBuffers;
};
