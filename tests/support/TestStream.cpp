/*
 * An in-memory IStream over a byte vector whose limits can make transfers fall short or fail.
 * Read, Write and Seek share one position, which may lie past the end of the bytes. In Failing
 * mode a request that crosses the limit is refused whole and moves nothing; otherwise it is cut
 * short and still answers S_OK, so callers must look at the returned count.
 */
#include "support/TestStream.h"

#include <algorithm>
#include <cstring>

Microsoft::WRL::ComPtr<CTestStream> CTestStream::Make(std::vector<BYTE> bytes, Limits limits) {
    return Microsoft::WRL::ComPtr<CTestStream>(new CTestStream(std::move(bytes), limits));
}

STDMETHODIMP CTestStream::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CTestStream::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CTestStream::Release() {
    // The result is kept in a local because the member is gone once delete has run.
    const LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) {
        delete this;
    }
    return static_cast<ULONG>(refs);
}

STDMETHODIMP CTestStream::Read(void* data, ULONG size, ULONG* done) {
    // The end is the data's end or the limit, whichever comes first, so in Failing mode reading
    // past the data fails too: 10 bytes, limit 100, position 8, size 4.
    const size_t end = std::min(m_bytes.size(), m_limits.limit);
    if (m_limits.mode == Mode::Failing && m_position + size > end) {
        if (done != nullptr) {
            *done = 0;
        }
        return STG_E_READFAULT;
    }
    const size_t wanted = std::min(size, m_limits.bytesPerRead);
    const size_t count = m_position < end ? std::min(wanted, end - m_position) : 0;
    // At or past the end, m_position is no valid index, so nothing may be addressed.
    if (count != 0) {
        std::memcpy(data, &m_bytes[m_position], count);
    }
    m_position += count;
    if (done != nullptr) {
        *done = static_cast<ULONG>(count);
    }
    return S_OK;
}

STDMETHODIMP CTestStream::Write(const void* data, ULONG size, ULONG* done) {
    const size_t limit = m_limits.limit;
    if (m_limits.mode == Mode::Failing && m_position + size > limit) {
        if (done != nullptr) {
            *done = 0;
        }
        return STG_E_MEDIUMFULL;
    }
    // The limit applies to the position: with limit 8 and position 6, a write of 4 stores 2 bytes.
    const size_t count = m_position < limit ? std::min<size_t>(size, limit - m_position) : 0;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The maximum keeps bytes behind an overwrite in the middle; a gap left by seeking past the
    // end is filled with zeros.
    m_bytes.resize(std::max(m_bytes.size(), m_position + count));
    std::copy(bytes, bytes + count, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
    m_position += count;
    if (done != nullptr) {
        *done = static_cast<ULONG>(count);
    }
    return S_OK;
}

STDMETHODIMP CTestStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    // An origin other than current or end counts from the start.
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR) {
        base = static_cast<LONGLONG>(m_position);
    } else if (origin == STREAM_SEEK_END) {
        base = static_cast<LONGLONG>(m_bytes.size());
    }
    const LONGLONG target = base + move.QuadPart;
    // A negative target leaves the position as it was, while one past the end is accepted.
    if (target < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    m_position = static_cast<size_t>(target);
    if (position != nullptr) {
        position->QuadPart = m_position;
    }
    return S_OK;
}

STDMETHODIMP CTestStream::SetSize(ULARGE_INTEGER size) {
    m_bytes.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
}

STDMETHODIMP CTestStream::Stat(STATSTG* stat, DWORD) {
    // Clearing the structure also leaves the name null, so the caller has no string to free.
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = m_bytes.size();
    return S_OK;
}
