/*
 * Implements the sending half of a pin connection. CheckConnect obtains the downstream
 * IMemInputPin, CompleteConnect negotiates an allocator through it, and Active and Inactive commit
 * and decommit that allocator around streaming. While streaming, GetDeliveryBuffer supplies empty
 * samples and Deliver hands filled ones on, whereas stream events travel through the peer's IPin.
 */
#include "baseclasses/BaseOutputPin.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include "baseclasses/MemAllocator.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                               HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    RETURN_IF_FAILED(CBasePin::CheckConnect(pin));
    ComPtr<IMemInputPin> input;
    if (FAILED(pin->QueryInterface(IID_PPV_ARGS(input.GetAddressOf())))) {
        return E_NOINTERFACE;
    }
    // Kept for the allocator negotiation and for Deliver. If a later step of the connection fails,
    // BreakConnect releases it again.
    m_pInputPin.Swap(input); // the previous one is released with `input`
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* receivePin) {
    (void)receivePin;
    // The result is collected in a local, so a failed negotiation leaves m_pAllocator as it was.
    ComPtr<IMemAllocator> chosen;
    RETURN_IF_FAILED(DecideAllocator(m_pInputPin.Get(), chosen.GetAddressOf()));
    m_pAllocator.Swap(chosen); // the previous one is released with `chosen`
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        // Releasing our reference alone would not decommit the allocator, since the downstream pin
        // may hold it too.
        m_pAllocator->Decommit();
        m_pAllocator.Reset();
    }
    m_pInputPin.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    m_bRunTimeError = false;
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

ALLOCATOR_PROPERTIES CBaseOutputPin::RequestedProperties(IMemInputPin* pin) {
    ALLOCATOR_PROPERTIES request = {};
    // Requirements are optional; a pin without any leaves the request empty.
    if (FAILED(pin->GetAllocatorRequirements(&request))) {
        request = ALLOCATOR_PROPERTIES{};
    }
    // For a pin that answers E_NOTIMPL, as CBaseInputPin does, the request ends up with zero sizes
    // and counts and an alignment of 1.
    if (request.cbAlign == 0) {
        request.cbAlign = 1;
    }
    return request;
}

HRESULT CBaseOutputPin::OfferAllocator(IMemInputPin* pin, IMemAllocator* allocator,
                                       ALLOCATOR_PROPERTIES* request) {
    // The properties are settled first, so downstream is only told of an allocator whose buffers
    // DecideBufferSize has accepted.
    RETURN_IF_FAILED(DecideBufferSize(allocator, request));
    return pin->NotifyAllocator(allocator, FALSE);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, pin);
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES request = RequestedProperties(pin);

    ComPtr<IMemAllocator> candidate;
    HRESULT hr = pin->GetAllocator(&candidate);
    if (SUCCEEDED(hr) && candidate) {
        // DecideBufferSize gets a modifiable pointer, so the first offer works on a copy. The
        // second offer then still starts from downstream's original wishes.
        ALLOCATOR_PROPERTIES wanted = request;
        hr = OfferAllocator(pin, candidate.Get(), &wanted);
        if (SUCCEEDED(hr)) {
            *allocator = candidate.Detach();
            return S_OK;
        }
    }
    candidate.Reset();
    // Reached when downstream has no allocator, when DecideBufferSize fails on it, or when
    // NotifyAllocator refuses it. From here on an error ends the negotiation.
    RETURN_IF_FAILED(InitAllocator(&candidate));
    RETURN_IF_FAILED(OfferAllocator(pin, candidate.Get(), &request));
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
    return CMemAllocator::Create(allocator);
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    RETURN_HR_IF_NULL(E_POINTER, sample);
    *sample = nullptr;
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    // This can wait until a sample is free unless the flags ask otherwise, and it fails while the
    // allocator is decommitted, so Active must have run.
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!m_pInputPin) {
        return VFW_E_NOT_CONNECTED;
    }
    // The answer is passed back unchanged. A CBaseInputPin that is flushing returns S_FALSE, so a
    // caller that tests only for failure would miss the request to stop sending.
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    // Only the peer is told; the segment values stored in this pin by its own NewSegment do not
    // change.
    return m_Connected->NewSegment(start, stop, rate);
}

STDMETHODIMP CBaseOutputPin::EndOfStream() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush() {
    return E_UNEXPECTED;
}
