/*
 * Runs a transform on the very sample the input received when both pins hold the same allocator,
 * and on a copy otherwise. Each media sample reaches Receive, which makes that choice anew, calls
 * the one-sample Transform and hands the result to the output pin. CompleteConnect keeps the two
 * connections on one media type, and DecideBufferSize makes the output's own buffers large enough
 * for what the input allocator can hold. The skipped-sample flag is shared with the base class,
 * which reads it when it prepares the buffer for a copy.
 */
#include "baseclasses/TransInPlaceFilter.h"

#include <vfwmsgs.h>
#include <algorithm>
#include <new>
#include <wrl/client.h>

#include "baseclasses/SampleProperties.h"
#include "baseclasses/TransInPlaceInputPin.h"
#include "baseclasses/TransInPlaceOutputPin.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

CTransInPlaceFilter::CTransInPlaceFilter(const char* objectName, IUnknown* outer, REFCLSID clsid,
                                         HRESULT* phr, bool modifiesData)
    : CTransformFilter(objectName, outer, clsid), m_bModifiesData(modifiesData) {
    (void)phr; // nothing here can fail; the derived filter's signature carries it
}

// The two in-place pins, "Input" and "Output".
CTransformInputPin* CTransInPlaceFilter::CreateInputPin(HRESULT* phr) {
    // A failed allocation gives null and a failed constructor reports through phr; the base's
    // CreatePins tests both.
    return new (std::nothrow) CTransInPlaceInputPin("TransInPlace input pin", this, phr, L"Input");
}

CTransformOutputPin* CTransInPlaceFilter::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow)
        CTransInPlaceOutputPin("TransInPlace output pin", this, phr, L"Output");
}

// The cast is unchecked, so it relies on CreateInputPin returning this pin class or one derived
// from it. Null until the pins are created.
CTransInPlaceInputPin* CTransInPlaceFilter::InputPin() const {
    return static_cast<CTransInPlaceInputPin*>(m_pInput);
}

CTransInPlaceOutputPin* CTransInPlaceFilter::OutputPin() const {
    return static_cast<CTransInPlaceOutputPin*>(m_pOutput);
}

HRESULT CTransInPlaceFilter::GetMediaType(int position, CMediaType* type) {
    (void)position;
    (void)type;
    return E_UNEXPECTED;
}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    (void)in;
    (void)out;
    return S_OK;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* request) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    RETURN_HR_IF_NULL(E_POINTER, request);
    // Each field compared below takes the larger wish: a request for 1 buffer of 4096 bytes and an
    // upstream with 3 of 1024 give 3 of 4096. cbPrefix stays as requested.
    ALLOCATOR_PROPERTIES wanted = *request;
    IMemAllocator* input = m_pInput != nullptr ? m_pInput->PeekAllocator() : nullptr;
    if (input != nullptr) {
        ALLOCATOR_PROPERTIES upstream = {};
        RETURN_IF_FAILED(input->GetProperties(&upstream));
        wanted.cBuffers = std::max(wanted.cBuffers, upstream.cBuffers);
        wanted.cbBuffer = std::max(wanted.cbBuffer, upstream.cbBuffer);
        wanted.cbAlign = std::max(wanted.cbAlign, upstream.cbAlign);
    }
    wanted.cBuffers = std::max(wanted.cBuffers, 1L);
    wanted.cbBuffer = std::max(wanted.cbBuffer, 1L);
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);
    ALLOCATOR_PROPERTIES granted = {};
    RETURN_IF_FAILED(allocator->SetProperties(&wanted, &granted));
    // SetProperties may succeed and still grant less than asked; a smaller buffer might not hold a
    // full copy.
    if (granted.cBuffers < wanted.cBuffers || granted.cbBuffer < wanted.cbBuffer) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) {
    (void)receivePin;
    CTransformInputPin* input = m_pInput;
    CTransformOutputPin* output = m_pOutput;
    // Once the reconnected pin carries the same type, neither branch applies, which ends the
    // exchange between the two pins.
    if (direction == PINDIR_INPUT) {
        if (output->IsConnected() && input->CurrentMediaType() != output->CurrentMediaType()) {
            return ReconnectPin(output, &input->CurrentMediaType());
        }
    } else if (input->IsConnected() && input->CurrentMediaType() != output->CurrentMediaType()) {
        return ReconnectPin(input, &output->CurrentMediaType());
    }
    return S_OK;
}

bool CTransInPlaceFilter::UsingDifferentAllocators() const {
    return m_pInput->PeekAllocator() != m_pOutput->PeekAllocator();
}

HRESULT CTransInPlaceFilter::CopySample(IMediaSample* source, IMediaSample** copy) {
    ComPtr<IMediaSample> target;
    RETURN_IF_FAILED(InitializeOutputSample(source, &target));
    RETURN_IF_FAILED(CopySampleData(source, target.Get()));
    *copy = target.Detach();
    return S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA) {
        return m_pOutput->Deliver(sample);
    }
    ComPtr<IMediaSample> copy;
    IMediaSample* target = sample;
    // Transform writes into its argument, so with separate allocators it gets the copy and leaves
    // the upstream buffer unchanged. The ComPtr holds the copy until Deliver has returned.
    if (UsingDifferentAllocators()) {
        RETURN_IF_FAILED(CopySample(sample, &copy));
        target = copy.Get();
    }
    const HRESULT hr = Transform(target);
    if (hr == S_FALSE) {
        NoteSkippedSample();
        return S_OK;
    }
    RETURN_IF_FAILED(hr);
    m_bSampleSkipped = false;
    return m_pOutput->Deliver(target);
}
