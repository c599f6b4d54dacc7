#pragma once
#include <windows.h>
#include <strmif.h>

class CMemAllocator;

// One buffer of a CMemAllocator with the properties a sample carries. Its reference
// count belongs to whoever holds it; when it drops to zero the sample goes back to
// its allocator, which clears the properties. A sample is used by one thread at a
// time, as a sample is passed along a stream, so its properties take no lock.
class CMediaSample final : public IMediaSample2 {
public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size);
    ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(long) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL syncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(long) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(long length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

    // IMediaSample2
    STDMETHODIMP GetProperties(DWORD size, BYTE* properties) override;
    STDMETHODIMP SetProperties(DWORD size, const BYTE* properties) override;

    // For the allocator: a sample handed out starts with one reference, no
    // properties and the whole buffer as its data.
    void PrepareForUse();
    // The sample's memory went with its allocator's decommit; a new commit gives new.
    void SetBuffer(BYTE* buffer, long size);

private:
    // S_OK when `flag` is set, else S_FALSE, as the Is... methods answer.
    HRESULT FlagAnswer(DWORD flag) const;
    void SetFlag(DWORD flag, bool set);
    void ClearProperties();

    CMemAllocator* m_allocator;
    LONG m_refCount = 0;
    BYTE* m_buffer;
    long m_size;
    long m_actual;
    // AM_SAMPLE_* flags, with AM_SAMPLE_TIMEVALID and AM_SAMPLE_STOPVALID for the
    // times; the media times have their own flag.
    DWORD m_flags = 0;
    DWORD m_typeSpecificFlags = 0;
    DWORD m_streamId = AM_STREAM_MEDIA;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    bool m_mediaTimeValid = false;
    LONGLONG m_mediaStart = 0;
    LONGLONG m_mediaStop = 0;
    // A deep copy in task memory, or null.
    AM_MEDIA_TYPE* m_type = nullptr;
};
