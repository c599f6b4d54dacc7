/*
 * Wraps the platform's memory allocator and passes calls on to it, changing only the buffer count
 * in SetProperties. The inner allocator is created in the constructor, and the forwarding methods
 * use it unchecked, so the object may only be used if that creation succeeded.
 */
#include "support/LimitedAllocator.h"

#include <uuids.h>

CLimitedAllocator::CLimitedAllocator(long maxBuffers, HRESULT* phr)
    : CUnknown("Limited allocator", nullptr), m_maxBuffers(maxBuffers) {
    *phr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(&m_inner));
}

STDMETHODIMP CLimitedAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    // Hands out the wrapper's own interface, not the inner one, so that callers go through the
    // limit.
    if (riid == IID_IMemAllocator) {
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CLimitedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                              ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr) {
        return E_POINTER;
    }
    // Works on a copy, leaving the caller's request as it was. With a limit of 2, a request for 5
    // buffers reaches the inner allocator as 2 and a request for 1 stays 1; the caller learns the
    // outcome from `actual`.
    ALLOCATOR_PROPERTIES limited = *request;
    if (limited.cBuffers > m_maxBuffers) {
        limited.cBuffers = m_maxBuffers;
    }
    return m_inner->SetProperties(&limited, actual);
}

STDMETHODIMP CLimitedAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    return m_inner->GetProperties(props);
}

STDMETHODIMP CLimitedAllocator::Commit() {
    return m_inner->Commit();
}

STDMETHODIMP CLimitedAllocator::Decommit() {
    return m_inner->Decommit();
}

STDMETHODIMP CLimitedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    return m_inner->GetBuffer(sample, start, stop, flags);
}

STDMETHODIMP CLimitedAllocator::ReleaseBuffer(IMediaSample* sample) {
    return m_inner->ReleaseBuffer(sample);
}
