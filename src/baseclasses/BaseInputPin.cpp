/*
 * Implements the receiving half of a pin connection: it supplies or accepts the sample allocator,
 * gates incoming samples on the pin's state and collects each sample's properties for derived
 * pins. The upstream pin settles the allocator through GetAllocator and NotifyAllocator, then
 * calls Receive, which runs CheckStreaming, then ReadSampleProperties, and checks the format again
 * if the sample carries one. The flushing and run-time error flags steer CheckStreaming, and both
 * EndFlush and Inactive clear them. Quality messages go the other way, through PassNotify.
 */
#include "baseclasses/BaseInputPin.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/MemAllocator.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                             HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IMemInputPin) {
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    CAutoLock lock(m_pLock);
    // The allocator is kept, so repeated calls return the same object until NotifyAllocator
    // replaces it or BreakConnect drops it.
    if (!m_pAllocator) {
        const HRESULT hr = CMemAllocator::Create(m_pAllocator.GetAddressOf());
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            return hr;
        }
    }
    return m_pAllocator.CopyTo(allocator);
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    CAutoLock lock(m_pLock);
    // This may replace an allocator that GetAllocator created; Inactive later decommits whichever
    // one is held here.
    m_pAllocator = allocator;
    m_bReadOnly = readOnly != FALSE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    (void)properties;
    return E_NOTIMPL;
}

// The order of the checks decides the answer when several apply: a stopped pin reports
// VFW_E_WRONG_STATE even while flushing, and flushing hides a run-time error behind S_FALSE.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (m_bFlushing) {
        return S_FALSE;
    }
    if (m_bRunTimeError) {
        return VFW_E_RUNTIME_ERROR;
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReadSampleProperties(IMediaSample* sample) {
    ComPtr<IMediaSample2> sample2;
    if (SUCCEEDED(sample->QueryInterface(IID_PPV_ARGS(&sample2)))) {
        // pMediaType stays owned by the sample.
        return sample2->GetProperties(sizeof(m_SampleProps),
                                      reinterpret_cast<BYTE*>(&m_SampleProps));
    }
    // Without IMediaSample2 the same structure is filled from the single IMediaSample getters, so
    // derived pins can read SampleProps the same way for both kinds of sample.
    AM_SAMPLE2_PROPERTIES& props = m_SampleProps;
    props = AM_SAMPLE2_PROPERTIES{};
    props.cbData = sizeof(props);
    props.dwStreamId = AM_STREAM_MEDIA;
    if (sample->IsDiscontinuity() == S_OK) {
        props.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    }
    if (sample->IsPreroll() == S_OK) {
        props.dwSampleFlags |= AM_SAMPLE_PREROLL;
    }
    if (sample->IsSyncPoint() == S_OK) {
        props.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    }
    // S_OK means both times are set and VFW_S_NO_STOP_TIME means only the start is. For any other
    // answer neither flag is set, and tStart and tStop carry no meaning.
    const HRESULT timed = sample->GetTime(&props.tStart, &props.tStop);
    if (timed == S_OK) {
        props.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    } else if (timed == VFW_S_NO_STOP_TIME) {
        props.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    }
    AM_MEDIA_TYPE* type = nullptr;
    // Drops the type of the previous sample. GetMediaType hands over an allocated copy, which is
    // freed once m_sampleType has its own, so props.pMediaType stays usable until the next sample
    // is read.
    m_sampleType.InitMediaType();
    if (sample->GetMediaType(&type) == S_OK && type != nullptr) {
        const HRESULT copied = m_sampleType.Set(*type);
        DeleteMediaType(type);
        RETURN_IF_FAILED(copied);
        props.pMediaType = &m_sampleType;
        props.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    }
    sample->GetPointer(&props.pbBuffer);
    props.lActual = sample->GetActualDataLength();
    props.cbBuffer = sample->GetSize();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
    RETURN_HR_IF_NULL(E_POINTER, sample);
    HRESULT hr = CheckStreaming();
    // Compared with S_OK rather than tested with FAILED, because the S_FALSE of a flushing pin
    // must also turn the sample away.
    if (hr != S_OK) {
        return hr;
    }
    RETURN_IF_FAILED(ReadSampleProperties(sample));
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) == 0 ||
        m_SampleProps.pMediaType == nullptr) {
        return S_OK;
    }
    // Upstream should have asked with QueryAccept first; a type we cannot take ends the stream.
    CMediaType changed;
    if (SUCCEEDED(changed.Set(*m_SampleProps.pMediaType)) && CheckMediaType(&changed) == S_OK) {
        return S_OK;
    }
    // Set before the end of stream and the event go out, so CheckStreaming already refuses further
    // samples with VFW_E_RUNTIME_ERROR.
    m_bRunTimeError = true;
    EndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    RETURN_HR_IF_NULL(E_POINTER, samples);
    RETURN_HR_IF_NULL(E_POINTER, processed);
    *processed = 0;
    HRESULT hr = S_OK;
    // The count covers accepted samples only: if the third of five gets S_FALSE, *processed is 2
    // and S_FALSE is returned. A count of zero gives S_OK.
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) {
            break;
        }
        ++*processed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
    const int count = m_pFilter->GetPinCount();
    int outputs = 0;
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = m_pFilter->GetPin(i);
        if (pin == nullptr || pin->Direction() != PINDIR_OUTPUT) {
            continue;
        }
        ++outputs;
        IPin* peer = pin->GetConnected();
        // An unconnected output cannot block but still counts as an output, so a filter with just
        // one such pin answers S_FALSE. A peer without IMemInputPin is taken as one that may
        // block.
        if (peer == nullptr) {
            continue;
        }
        ComPtr<IMemInputPin> downstream;
        if (FAILED(peer->QueryInterface(IID_PPV_ARGS(&downstream))) ||
            downstream->ReceiveCanBlock() != S_FALSE) {
            return S_OK;
        }
    }
    // A filter without output pins renders, and rendering may wait.
    return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = true;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = false;
    // A flush also ends the refusal that a rejected format change started, so samples can flow
    // again.
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    // Upstream decommits what it committed; release our hold only.
    m_pAllocator.Reset();
    m_bReadOnly = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Both flags are cleared ahead of the allocator check, so they are reset even when
    // VFW_E_NO_ALLOCATOR is returned.
    m_bRunTimeError = false;
    m_bFlushing = false;
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter* /*sender*/, Quality /*quality*/) {
    return S_OK;
}

HRESULT CBaseInputPin::PassNotify(Quality& quality) {
    IBaseFilter* sender = m_pFilter;
    if (m_pQSink != nullptr) {
        return m_pQSink->Notify(sender, quality);
    }
    IPin* peer = GetConnected();
    if (peer == nullptr) {
        return VFW_E_NOT_FOUND;
    }
    ComPtr<IQualityControl> upstream;
    if (FAILED(peer->QueryInterface(IID_PPV_ARGS(&upstream)))) {
        return VFW_E_NOT_FOUND;
    }
    return upstream->Notify(sender, quality);
}
