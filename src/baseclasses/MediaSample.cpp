#include "baseclasses/MediaSample.h"

#include <vfwmsgs.h>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "baseclasses/MediaType.h"
#include "baseclasses/MemAllocator.h"
#include "platform/ResultMacros.h"

namespace {

// The leading fields every properties exchange covers: cbData, dwTypeSpecificFlags
// and dwSampleFlags.
constexpr DWORD kLeadingPropertiesSize = offsetof(AM_SAMPLE2_PROPERTIES, lActual);

// Where each later field ends: a properties exchange of a given size covers a field
// when the size reaches its end.
constexpr DWORD FieldEnd(size_t offset, size_t size) {
    return static_cast<DWORD>(offset) + static_cast<DWORD>(size);
}
constexpr DWORD kActualEnd = FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(LONG));
constexpr DWORD kStartEnd =
    FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, tStart), sizeof(REFERENCE_TIME));
constexpr DWORD kStopEnd = FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof(REFERENCE_TIME));
constexpr DWORD kStreamIdEnd = FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof(DWORD));
constexpr DWORD kMediaTypeEnd =
    FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof(void*));
constexpr DWORD kBufferEnd = FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof(void*));
constexpr DWORD kBufferSizeEnd = FieldEnd(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof(LONG));

} // namespace

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size)
    : m_allocator(allocator), m_buffer(buffer), m_size(size), m_actual(size) {}

CMediaSample::~CMediaSample() {
    ClearProperties();
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

// The last release hands the sample back; the allocator may go with it, so nothing
// of this object is touched afterwards.
STDMETHODIMP_(ULONG) CMediaSample::Release() {
    const LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0) {
        ClearProperties();
        m_allocator->ReturnSample(this);
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer) {
    RETURN_HR_IF_NULL(E_POINTER, buffer);
    *buffer = m_buffer;
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetSize() {
    return m_size;
}

// Only a start: the stop reads as one unit later, with VFW_S_NO_STOP_TIME.
STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    RETURN_HR_IF_NULL(E_POINTER, start);
    RETURN_HR_IF_NULL(E_POINTER, stop);
    if ((m_flags & AM_SAMPLE_TIMEVALID) == 0) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *start = m_start;
    if ((m_flags & AM_SAMPLE_STOPVALID) == 0) {
        *stop = m_start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = m_stop;
    return S_OK;
}

// No start clears both times; a start alone leaves the stop unset.
STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    SetFlag(AM_SAMPLE_TIMEVALID, start != nullptr);
    SetFlag(AM_SAMPLE_STOPVALID, start != nullptr && stop != nullptr);
    if (start != nullptr) {
        m_start = *start;
    }
    if (start != nullptr && stop != nullptr) {
        m_stop = *stop;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() {
    return FlagAnswer(AM_SAMPLE_SPLICEPOINT);
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint) {
    SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint != FALSE);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() {
    return FlagAnswer(AM_SAMPLE_PREROLL);
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
    SetFlag(AM_SAMPLE_PREROLL, preroll != FALSE);
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetActualDataLength() {
    return m_actual;
}

STDMETHODIMP CMediaSample::SetActualDataLength(long length) {
    if (length < 0 || length > m_size) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_actual = length;
    return S_OK;
}

// No new type since the sample was handed out: S_FALSE and a null type.
STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    *type = nullptr;
    if (m_type == nullptr) {
        return S_FALSE;
    }
    *type = CreateMediaType(m_type);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A null type clears the change of type.
STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    AM_MEDIA_TYPE* copy = nullptr;
    if (type != nullptr) {
        copy = CreateMediaType(type);
        RETURN_HR_IF_NULL(E_OUTOFMEMORY, copy);
    }
    DeleteMediaType(m_type);
    m_type = copy;
    SetFlag(AM_SAMPLE_TYPECHANGED, copy != nullptr);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
    return FlagAnswer(AM_SAMPLE_DATADISCONTINUITY);
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity != FALSE);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    RETURN_HR_IF_NULL(E_POINTER, start);
    RETURN_HR_IF_NULL(E_POINTER, stop);
    if (!m_mediaTimeValid) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *start = m_mediaStart;
    *stop = m_mediaStop;
    return S_OK;
}

// No start clears the media times; a start needs its stop.
STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
    if (start == nullptr) {
        m_mediaTimeValid = false;
        return S_OK;
    }
    RETURN_HR_IF_NULL(E_POINTER, stop);
    m_mediaStart = *start;
    m_mediaStop = *stop;
    m_mediaTimeValid = true;
    return S_OK;
}

// As many leading fields as the caller asks for, up to the whole structure; the
// media type is the sample's own, valid while the caller holds the sample.
STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    AM_SAMPLE2_PROPERTIES all = {};
    all.cbData = std::min<DWORD>(size, sizeof all);
    all.dwTypeSpecificFlags = m_typeSpecificFlags;
    all.dwSampleFlags = m_flags;
    all.lActual = m_actual;
    all.tStart = m_start;
    all.tStop = m_stop;
    all.dwStreamId = m_streamId;
    all.pMediaType = m_type;
    all.pbBuffer = m_buffer;
    all.cbBuffer = m_size;
    std::memcpy(properties, &all, all.cbData);
    return S_OK;
}

// The fields within `size` replace the sample's, all or none: at least the leading
// fields, the buffer fields (when covered) naming this sample's own buffer, the
// data length within it, and a type wherever AM_SAMPLE_TYPECHANGED says so.
STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    if (size < kLeadingPropertiesSize || size > sizeof(AM_SAMPLE2_PROPERTIES)) {
        return E_INVALIDARG;
    }
    AM_SAMPLE2_PROPERTIES from = {};
    std::memcpy(&from, properties, size);
    if ((size >= kBufferEnd && from.pbBuffer != m_buffer) ||
        (size >= kBufferSizeEnd && from.cbBuffer != m_size)) {
        return E_INVALIDARG;
    }
    if (size >= kActualEnd && (from.lActual < 0 || from.lActual > m_size)) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    const bool typeChanged = (from.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
    AM_MEDIA_TYPE* type = nullptr;
    if (typeChanged) {
        if (size < kMediaTypeEnd || from.pMediaType == nullptr) {
            return E_INVALIDARG;
        }
        type = CreateMediaType(from.pMediaType);
        RETURN_HR_IF_NULL(E_OUTOFMEMORY, type);
    }
    m_typeSpecificFlags = from.dwTypeSpecificFlags;
    m_flags = from.dwSampleFlags;
    if (size >= kActualEnd) {
        m_actual = from.lActual;
    }
    if (size >= kStartEnd) {
        m_start = from.tStart;
    }
    if (size >= kStopEnd) {
        m_stop = from.tStop;
    }
    if (size >= kStreamIdEnd) {
        m_streamId = from.dwStreamId;
    }
    DeleteMediaType(m_type);
    m_type = type;
    return S_OK;
}

void CMediaSample::PrepareForUse() {
    m_refCount = 1;
    m_actual = m_size;
}

void CMediaSample::SetBuffer(BYTE* buffer, long size) {
    m_buffer = buffer;
    m_size = size;
}

HRESULT CMediaSample::FlagAnswer(DWORD flag) const {
    return (m_flags & flag) != 0 ? S_OK : S_FALSE;
}

void CMediaSample::SetFlag(DWORD flag, bool set) {
    m_flags = set ? m_flags | flag : m_flags & ~flag;
}

void CMediaSample::ClearProperties() {
    m_flags = 0;
    m_typeSpecificFlags = 0;
    m_streamId = AM_STREAM_MEDIA;
    m_mediaTimeValid = false;
    DeleteMediaType(m_type);
    m_type = nullptr;
}
