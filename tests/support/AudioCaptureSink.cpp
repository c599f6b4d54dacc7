/*
 * A DirectShow sink for tests that accepts audio samples and keeps their bytes and times in
 * memory. The streaming thread enters through the pin's Receive, which lets the base class check
 * the sample and then hands it to the filter's Record; test threads read copies through the
 * accessors. m_receiveLock serialises Receive and EndOfStream, while m_recordLock guards the
 * samples, bytes and counters and is taken inside it, so that order must be kept. A manual-reset
 * event tells waiters that the stream has ended, until ClearRecords resets it.
 */
#include "support/AudioCaptureSink.h"

#include <evcode.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace {

// {6D1B2A4E-3C57-4F08-9E6B-A2C4D8F01B73}
const CLSID CLSID_AudioCaptureSink = {
    0x6d1b2a4e, 0x3c57, 0x4f08, {0x9e, 0x6b, 0xa2, 0xc4, 0xd8, 0xf0, 0x1b, 0x73}};

bool IsCapturedFormat(const BYTE* block, ULONG length) {
    if (block == nullptr || length < sizeof(WAVEFORMATEX)) {
        return false;
    }
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(block);
    if (format->wFormatTag == WAVE_FORMAT_PCM || format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        return true;
    }
    // The length is checked again because SubFormat lies beyond a plain WAVEFORMATEX: a block of
    // 18 bytes tagged extensible is refused, one of 40 bytes can be read.
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE || length < sizeof(WAVEFORMATEXTENSIBLE)) {
        return false;
    }
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(block)->SubFormat;
    return sub == KSDATAFORMAT_SUBTYPE_PCM || sub == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

} // namespace

CAudioCapturePin::CAudioCapturePin(CAudioCaptureSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("Audio capture pin", sink, lock, phr, L"In"), m_sink(sink) {}

HRESULT CAudioCapturePin::CheckMediaType(const CMediaType* type) {
    // The format type is tested before the block, since only FORMAT_WaveFormatEx allows its bytes
    // to be read as a WAVEFORMATEX.
    if (*type->Type() != MEDIATYPE_Audio || *type->FormatType() != FORMAT_WaveFormatEx ||
        !IsCapturedFormat(type->Format(), type->FormatLength())) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CAudioCapturePin::GetMediaType(int position, CMediaType* /*type*/) {
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

STDMETHODIMP CAudioCapturePin::Receive(IMediaSample* sample) {
    m_sink->Step("sink: in Receive");
    CAutoLock lock(&m_sink->m_receiveLock);
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Compared with S_OK rather than tested with FAILED: S_FALSE, the answer during a flush, is a
    // success code but the sample must not be recorded.
    if (hr != S_OK) {
        m_sink->Step("sink: Receive refused a sample");
        return hr;
    }
    m_sink->Record(sample);
    m_sink->Step("sink: Receive returned");
    return S_OK;
}

STDMETHODIMP CAudioCapturePin::EndOfStream() {
    m_sink->Step("sink: in EndOfStream");
    CAutoLock lock(&m_sink->m_receiveLock);
    {
        // Held for the counter alone, so m_recordLock is free again while the graph is notified.
        // The count rises even when CheckStreaming then holds back EC_COMPLETE.
        CAutoLock records(&m_sink->m_recordLock);
        ++m_sink->m_endOfStreamCount;
    }
    if (CheckStreaming() == S_OK) {
        m_sink->Step("sink: EndOfStream notifying EC_COMPLETE");
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    // Only now: a waiter that stops the graph at once must not meet the graph manager still
    // inside this thread's notification, where the platform's Stop can wait for it forever.
    SetEvent(m_sink->m_endOfStream.Get());
    m_sink->Step("sink: EndOfStream returned");
    return S_OK;
}

STDMETHODIMP CAudioCapturePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    {
        CAutoLock records(&m_sink->m_recordLock);
        ++m_sink->m_segmentCount;
    }
    return CBaseInputPin::NewSegment(start, stop, rate);
}

CAudioCaptureSink::CAudioCaptureSink()
    : CBaseFilter("Audio capture sink", nullptr, &m_lock, CLSID_AudioCaptureSink),
      m_endOfStream(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    HRESULT hr = S_OK;
    m_pin = new CAudioCapturePin(this, &m_lock, &hr);
}

CAudioCaptureSink::~CAudioCaptureSink() {
    // The filter owns its pin through a plain pointer; nothing else here deletes it.
    delete m_pin;
}

STDMETHODIMP CAudioCaptureSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CAudioCaptureSink::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

STDMETHODIMP_(ULONG) CAudioCaptureSink::GetMiscFlags() {
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

// Returns a copy made under the filter lock, so the bytes stay valid after the pin disconnects.
std::vector<BYTE> CAudioCaptureSink::FormatBlock() const {
    CAutoLock lock(&m_lock);
    if (!m_pin->IsConnected()) {
        return {};
    }
    const CMediaType& type = m_pin->CurrentMediaType();
    return {type.Format(), type.Format() + type.FormatLength()};
}

bool CAudioCaptureSink::WaitForEndOfStream(DWORD milliseconds) const {
    return WaitForSingleObject(m_endOfStream.Get(), milliseconds) == WAIT_OBJECT_0;
}

void CAudioCaptureSink::Record(IMediaSample* sample) {
    AudioSampleRecord record;
    record.timeResult = sample->GetTime(&record.start, &record.stop);
    record.length = sample->GetActualDataLength();
    record.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    // A sample without readable bytes is still recorded, with length 0, so the insert below copies
    // nothing.
    if (FAILED(sample->GetPointer(&data)) || data == nullptr || record.length < 0) {
        record.length = 0;
    }
    {
        CAutoLock lock(&m_recordLock);
        // The offset is the size before appending: samples of 1920 and 960 bytes get offsets 0 and
        // 1920, and m_data ends at 2880.
        record.offset = m_data.size();
        m_data.insert(m_data.end(), data, data + record.length);
        m_samples.push_back(record);
    }
    // Called after m_recordLock is released but still under the pin's m_receiveLock, so a slow
    // callback holds up the next sample.
    if (m_callback) {
        m_callback(record);
    }
}

void CAudioCaptureSink::Step(const char* step) const {
    if (m_steps != nullptr) {
        m_steps->Step(step);
    }
}

// Samples and Data lock separately, so a sample may arrive between the two calls. Taking Samples
// first keeps every record's range inside the bytes fetched afterwards, as long as nothing is
// cleared in between.
std::vector<AudioSampleRecord> CAudioCaptureSink::Samples() const {
    CAutoLock lock(&m_recordLock);
    return m_samples;
}

std::vector<BYTE> CAudioCaptureSink::Data() const {
    CAutoLock lock(&m_recordLock);
    return m_data;
}

int CAudioCaptureSink::EndOfStreamCount() const {
    CAutoLock lock(&m_recordLock);
    return m_endOfStreamCount;
}

int CAudioCaptureSink::SegmentCount() const {
    CAutoLock lock(&m_recordLock);
    return m_segmentCount;
}

void CAudioCaptureSink::ClearRecords() {
    CAutoLock lock(&m_recordLock);
    m_samples.clear();
    m_data.clear();
    m_endOfStreamCount = 0;
    m_segmentCount = 0;
    // Without this reset a later WaitForEndOfStream would return at once for the stream already
    // cleared.
    ResetEvent(m_endOfStream.Get());
}
