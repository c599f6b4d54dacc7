#include "baseclasses/MemAllocator.h"

#include <vfwmsgs.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/SrwLock.h"

namespace {

size_t RoundUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(long value) {
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

HRESULT CMemAllocator::Create(IMemAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    auto* created = new (std::nothrow) CMemAllocator();
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, created);
    created->NonDelegatingAddRef();
    const HRESULT hr = created->NonDelegatingQueryInterface(IID_PPV_ARGS(allocator));
    created->NonDelegatingRelease();
    return hr;
}

CMemAllocator::CMemAllocator() : CUnknown("CMemAllocator", nullptr) {}

CMemAllocator::~CMemAllocator() = default;

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IMemAllocator) {
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The buffer grows so that prefix and buffer fill whole alignment units; what was
// granted comes back through `actual`.
STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) {
    RETURN_HR_IF_NULL(E_POINTER, request);
    RETURN_HR_IF_NULL(E_POINTER, actual);
    if (!IsPowerOfTwo(request->cbAlign) || request->cbAlign > kMaxAlignment) {
        return VFW_E_BADALIGN;
    }
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    CExclusiveSrwLock lock(&m_lock);
    if (m_committed) {
        return VFW_E_ALREADY_COMMITTED;
    }
    if (m_free.size() != m_samples.size()) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    const size_t whole =
        RoundUp(static_cast<size_t>(request->cbPrefix) + static_cast<size_t>(request->cbBuffer),
                static_cast<size_t>(request->cbAlign));
    if (whole - static_cast<size_t>(request->cbPrefix) > LONG_MAX) {
        return E_OUTOFMEMORY;
    }
    m_properties = *request;
    m_properties.cbBuffer = static_cast<long>(whole - static_cast<size_t>(request->cbPrefix));
    m_propertiesSet = true;
    *actual = m_properties;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    CExclusiveSrwLock lock(&m_lock);
    *properties = m_properties;
    return S_OK;
}

size_t CMemAllocator::StrideLocked() const {
    return static_cast<size_t>(m_properties.cbPrefix) + static_cast<size_t>(m_properties.cbBuffer);
}

// Each buffer starts aligned in the block, its prefix just before it: the block
// starts at the allocation granularity, and the first buffer one rounded-up prefix in.
HRESULT CMemAllocator::AllocateLocked() {
    const auto count = static_cast<size_t>(m_properties.cBuffers);
    const size_t stride = StrideLocked();
    const size_t lead = RoundUp(static_cast<size_t>(m_properties.cbPrefix),
                                static_cast<size_t>(m_properties.cbAlign));
    if (count != 0 && stride > (SIZE_MAX - lead) / count) {
        return E_OUTOFMEMORY;
    }
    // Never empty, so that a committed allocator always holds memory.
    const size_t bytes = std::max<size_t>(lead + stride * count, 1);
    m_memory.Reset(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, m_memory.Get());
    auto* base = static_cast<BYTE*>(m_memory.Get());
    return CallAtComBoundary([&] {
        // Samples from an earlier commit are reused; their buffers move.
        while (m_samples.size() < count) {
            m_samples.push_back(std::make_unique<CMediaSample>(this, nullptr, 0));
        }
        m_samples.resize(count);
        m_free.clear();
        m_free.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            m_samples[i]->SetBuffer(base + lead + i * stride, m_properties.cbBuffer);
            m_free.push_back(m_samples[i].get());
        }
        return S_OK;
    });
}

STDMETHODIMP CMemAllocator::Commit() {
    CExclusiveSrwLock lock(&m_lock);
    if (m_committed) {
        return S_OK;
    }
    if (!m_propertiesSet) {
        return VFW_E_SIZENOTSET;
    }
    // A decommit whose samples are still out left the memory in place; otherwise it
    // went with the last sample back.
    if (m_memory.Get() == nullptr) {
        const HRESULT hr = AllocateLocked();
        if (FAILED(hr)) {
            m_memory.Reset();
            return hr;
        }
    }
    m_committed = true;
    return S_OK;
}

// Waiting callers give up with VFW_E_NOT_COMMITTED.
STDMETHODIMP CMemAllocator::Decommit() {
    CExclusiveSrwLock lock(&m_lock);
    if (!m_committed) {
        return S_OK;
    }
    m_committed = false;
    if (m_free.size() == m_samples.size()) {
        m_memory.Reset();
    }
    WakeAllConditionVariable(&m_sampleFree);
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) {
    (void)start;
    (void)stop;
    RETURN_HR_IF_NULL(E_POINTER, sample);
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        CExclusiveSrwLock lock(&m_lock);
        for (;;) {
            if (!m_committed) {
                return VFW_E_NOT_COMMITTED;
            }
            if (!m_free.empty()) {
                break;
            }
            if ((flags & AM_GBF_NOWAIT) != 0) {
                return VFW_E_TIMEOUT;
            }
            lock.Wait(&m_sampleFree);
        }
        taken = m_free.back();
        m_free.pop_back();
    }
    NonDelegatingAddRef();
    taken->PrepareForUse();
    *sample = taken;
    return S_OK;
}

// Samples come back by their last Release. A caller that hands one of this
// allocator's samples in here instead gives up its reference the same way.
STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    RETURN_HR_IF_NULL(E_POINTER, sample);
    CMediaSample* own = nullptr;
    {
        CExclusiveSrwLock lock(&m_lock);
        for (const auto& candidate : m_samples) {
            if (static_cast<IMediaSample*>(candidate.get()) == sample) {
                own = candidate.get();
                break;
            }
        }
    }
    if (own == nullptr) {
        return E_INVALIDARG;
    }
    own->Release();
    return S_OK;
}

void CMemAllocator::ReturnSample(CMediaSample* sample) {
    {
        CExclusiveSrwLock lock(&m_lock);
        // Reserved at commit for every sample, so this cannot throw.
        m_free.push_back(sample);
        if (!m_committed && m_free.size() == m_samples.size()) {
            m_memory.Reset();
        }
    }
    WakeConditionVariable(&m_sampleFree);
    // The sample's reference on its allocator, perhaps the last.
    NonDelegatingRelease();
}
