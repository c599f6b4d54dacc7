/*
 * A DirectShow renderer for tests that records video brightness or the first sound channel and
 * holds each timed sample until the graph clock reaches its start. Receive records first, then
 * waits in WaitForPresentation, and only then calls the presented callback. Two manual-reset
 * events steer the wait: m_running is set while the graph runs, and m_release ends any wait for a
 * stop or a flush. m_receiveLock is held during the whole wait, so whatever ends it must not take
 * that lock. Recorded data has its own m_recordLock.
 */
#include "support/MarkerSink.h"

#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdint>
#include <cstring>

#include <wrl/client.h>

#include "baseclasses/PosPassThru.h"

namespace {

// {6D2A41C8-93B5-4E07-A1F6-5C28E0B7D943}
const CLSID CLSID_MarkerSink = {
    0x6d2a41c8, 0x93b5, 0x4e07, {0xa1, 0xf6, 0x5c, 0x28, 0xe0, 0xb7, 0xd9, 0x43}};

// A wait that never ends would hang the test run; a presentation never takes this long.
constexpr DWORD kLongestWaitMs = 20000;

// Dimensions are not examined, because MeanByte treats the picture as a plain run of bytes.
bool IsUncompressedVideo(const CMediaType& type) {
    return type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo &&
           (type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == MEDIASUBTYPE_UYVY ||
            type.subtype == MEDIASUBTYPE_NV12 || type.subtype == MEDIASUBTYPE_YV12 ||
            type.subtype == MEDIASUBTYPE_IYUV || type.subtype == MEDIASUBTYPE_RGB24 ||
            type.subtype == MEDIASUBTYPE_RGB32);
}

// The result points into the type's own format block and is valid only as long as that block. Null
// means not audio, or a block too short to read.
const WAVEFORMATEX* WaveFormat(const CMediaType& type) {
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx ||
        type.cbFormat < sizeof(WAVEFORMATEX) || type.pbFormat == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

bool IsReadableSound(const CMediaType& type) {
    const WAVEFORMATEX* format = WaveFormat(type);
    // Zero channels would make the frame size 0, by which Record divides.
    if (format == nullptr || format->nChannels == 0) {
        return false;
    }
    // These are the two layouts Record can decode. The subtype decides, not the format tag, so an
    // extensible block passes as well.
    const bool pcm16 = type.subtype == MEDIASUBTYPE_PCM && format->wBitsPerSample == 16;
    const bool float32 = type.subtype == MEDIASUBTYPE_IEEE_FLOAT && format->wBitsPerSample == 32;
    return pcm16 || float32;
}

double MeanByte(const BYTE* data, long length) {
    if (length <= 0) {
        return 0.0;
    }
    // A white 3840 x 2160 RGB32 frame adds up to about 8.5 billion, more than 32 bits hold.
    unsigned long long sum = 0;
    for (long i = 0; i < length; ++i) {
        sum += data[i];
    }
    return static_cast<double>(sum) / static_cast<double>(length);
}

} // namespace

CMarkerSinkPin::CMarkerSinkPin(CMarkerSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("Marker sink pin", sink, lock, phr, L"In"), m_sink(sink) {}

HRESULT CMarkerSinkPin::CheckMediaType(const CMediaType* type) {
    const bool readable = m_sink->m_kind == CMarkerSink::Kind::Video ? IsUncompressedVideo(*type)
                                                                     : IsReadableSound(*type);
    return readable ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMarkerSinkPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr)) {
        return hr;
    }
    // Record splits the sound by these values, so they change only after the base class took the
    // type. A video type gives null here and leaves them alone.
    if (const WAVEFORMATEX* format = WaveFormat(*type)) {
        m_sink->m_channels = format->nChannels;
        m_sink->m_bitsPerSample = format->wBitsPerSample;
        m_sink->m_float = type->subtype == MEDIASUBTYPE_IEEE_FLOAT;
        m_sink->m_samplesPerSecond = format->nSamplesPerSec;
    }
    return S_OK;
}

STDMETHODIMP CMarkerSinkPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&m_sink->m_receiveLock);
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        return hr;
    }
    // Recorded before the wait, so a sample is kept even when a stop cuts its presentation short.
    m_sink->Record(sample);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // A sample without a time has no moment to wait for, and the callback is not called for it.
    if (FAILED(sample->GetTime(&start, &stop))) {
        return S_OK;
    }
    m_sink->WaitForPresentation(start);
    // The flush is checked after the wait, since BeginFlush may be what ended it; a flushed sample
    // was not presented.
    if (m_sink->m_presented && !IsFlushing()) {
        m_sink->m_presented(start);
    }
    return S_OK;
}

STDMETHODIMP CMarkerSinkPin::EndOfStream() {
    // Queues behind a sample still waiting for its time, so the end is announced only after that
    // sample's Receive has returned.
    CAutoLock lock(&m_sink->m_receiveLock);
    SetEvent(m_sink->m_endOfStream.Get());
    if (CheckStreaming() == S_OK) {
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
}

STDMETHODIMP CMarkerSinkPin::BeginFlush() {
    // Set first and without m_receiveLock: Receive may be holding that lock in its wait, and
    // taking it here would block until the wait ran out.
    SetEvent(m_sink->m_release.Get());
    return CBaseInputPin::BeginFlush();
}

// Upstream delivers nothing more from before the flush.
STDMETHODIMP CMarkerSinkPin::EndFlush() {
    // Clearing also resets the end of stream event, so a wait after a seek is for the new stream.
    // With m_release reset, new samples are held for their time again.
    m_sink->ClearRecords();
    ResetEvent(m_sink->m_release.Get());
    return CBaseInputPin::EndFlush();
}

CMarkerSink::CMarkerSink(Kind kind)
    : CBaseFilter("Marker sink", nullptr, &m_lock, CLSID_MarkerSink), m_kind(kind),
      m_endOfStream(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_release(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_running(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    HRESULT hr = S_OK;
    m_pin = new CMarkerSinkPin(this, &m_lock, &hr);
    m_seeking = new CPosPassThru("Marker sink seeking", GetOwner(), &hr, m_pin);
    // Takes the helper's own count. A plain AddRef would go to its owner, this filter, which would
    // then hold a reference to itself and never be destroyed.
    m_seeking->NonDelegatingAddRef();
}

CMarkerSink::~CMarkerSink() {
    // Released before the pin, which the helper was given when it was built.
    m_seeking->NonDelegatingRelease();
    delete m_pin;
}

STDMETHODIMP CMarkerSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    }
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        // The non-delegating call is needed: the ordinary QueryInterface goes back to the owner
        // and would end up here again without end.
        return m_seeking->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CMarkerSink::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

STDMETHODIMP_(ULONG) CMarkerSink::GetMiscFlags() {
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

// A sample waiting for its time returns first, so the upstream thread can stop.
STDMETHODIMP CMarkerSink::Stop() {
    SetEvent(m_release.Get());
    // Otherwise the first sample after the next Pause would find the graph still marked as running
    // and not be held.
    ResetEvent(m_running.Get());
    return CBaseFilter::Stop();
}

STDMETHODIMP CMarkerSink::Pause() {
    {
        CAutoLock lock(&m_lock);
        // Stop leaves m_release set, and only leaving the stopped state clears it here. Pausing a
        // running graph leaves it alone, so a flush under way keeps its release.
        if (m_State == State_Stopped) {
            ResetEvent(m_release.Get());
        }
    }
    ResetEvent(m_running.Get());
    return CBaseFilter::Pause();
}

STDMETHODIMP CMarkerSink::Run(REFERENCE_TIME start) {
    // The base class stores the start time first; a thread woken by m_running reads m_tStart
    // straight afterwards.
    const HRESULT hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr)) {
        SetEvent(m_running.Get());
    }
    return hr;
}

void CMarkerSink::WaitForPresentation(REFERENCE_TIME start) {
    Microsoft::WRL::ComPtr<IReferenceClock> clock;
    {
        // The lock covers only the copy, since waiting under it would block Pause. The ComPtr
        // keeps the clock alive should the graph replace it meanwhile.
        CAutoLock lock(&m_lock);
        clock = m_pClock;
    }
    // Without a clock samples are not paced and pass as fast as they arrive.
    if (clock == nullptr) {
        return;
    }
    // Paused, a renderer holds the sample until the graph runs.
    const HANDLE untilRunning[] = {m_running.Get(), m_release.Get()};
    // With both events set the lower index wins and the code goes on, but the second wait then
    // ends at once through m_release.
    if (WaitForMultipleObjects(2, untilRunning, FALSE, kLongestWaitMs) != WAIT_OBJECT_0) {
        return;
    }
    REFERENCE_TIME base = 0;
    {
        CAutoLock lock(&m_lock);
        // Read after the first wait, because the Run that ended it may have set a new start time.
        base = m_tStart;
    }
    CUniqueEvent due(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    DWORD_PTR cookie = 0;
    if (!due ||
        FAILED(clock->AdviseTime(base, start, reinterpret_cast<HEVENT>(due.Get()), &cookie))) {
        return;
    }
    const HANDLE untilDue[] = {due.Get(), m_release.Get()};
    if (WaitForMultipleObjects(2, untilDue, FALSE, kLongestWaitMs) != WAIT_OBJECT_0) {
        // The request is still pending after a release or a timeout, and must be cancelled before
        // `due` closes its handle. Once it has fired there is nothing to cancel.
        clock->Unadvise(cookie);
    }
}

void CMarkerSink::Record(IMediaSample* sample) {
    MarkerRecord record;
    record.timed = SUCCEEDED(sample->GetTime(&record.start, &record.stop));
    BYTE* data = nullptr;
    // A failed GetPointer gives length 0, so the null pointer is never read.
    const long length = SUCCEEDED(sample->GetPointer(&data)) ? sample->GetActualDataLength() : 0;
    CAutoLock lock(&m_recordLock);
    if (m_kind == Kind::Video) {
        record.meanByte = MeanByte(data, length);
        m_records.push_back(record);
        return;
    }
    // Two channels of 16 bits make 4 bytes a frame, so 1920 bytes hold 480 frames. Bytes of an
    // incomplete last frame are dropped.
    const size_t frameBytes = static_cast<size_t>(m_channels) * (m_bitsPerSample / 8);
    record.firstFrame = m_sound.size();
    record.frames = length > 0 ? static_cast<size_t>(length) / frameBytes : 0;
    for (size_t frame = 0; frame < record.frames; ++frame) {
        const BYTE* first = data + frame * frameBytes;
        float value = 0.0F;
        if (m_float) {
            // Copied rather than cast, as the buffer need not be aligned for the type. Only the
            // first channel's value of each frame is taken.
            memcpy(&value, first, sizeof(value));
        } else {
            int16_t pcm = 0;
            memcpy(&pcm, first, sizeof(pcm));
            // Scales to the range of float sound: -32768 becomes -1.0 and 16384 becomes 0.5.
            value = static_cast<float>(pcm) / 32768.0F;
        }
        m_sound.push_back(value);
    }
    m_records.push_back(record);
}

bool CMarkerSink::WaitForEndOfStream(DWORD milliseconds) const {
    return WaitForSingleObject(m_endOfStream.Get(), milliseconds) == WAIT_OBJECT_0;
}

// Records and Sound lock separately. Fetched in this order, the sound covers every frame the
// records name, unless a flush or ClearRecords comes between.
std::vector<MarkerRecord> CMarkerSink::Records() const {
    CAutoLock lock(&m_recordLock);
    return m_records;
}

std::vector<float> CMarkerSink::Sound() const {
    CAutoLock lock(&m_recordLock);
    return m_sound;
}

void CMarkerSink::ClearRecords() {
    CAutoLock lock(&m_recordLock);
    // Both lists must go together, because firstFrame in each sound record is an index into
    // m_sound.
    m_records.clear();
    m_sound.clear();
    ResetEvent(m_endOfStream.Get());
}
