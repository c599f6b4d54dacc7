#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/TransformFilter.h"

class CTransInPlaceInputPin;
class CTransInPlaceOutputPin;

// A transform filter that changes each sample where it lies and passes the same sample on.
// Both connections carry one media type, and one allocator serves both where possible.
//
// The output gets an allocator of its own, and each sample is copied into it before
// Transform, when the upstream allocator is read-only and the filter modifies data, or when
// downstream does not take the upstream allocator.
//
// A derived filter that creates its own pins (CreateInputPin, CreateOutputPin) must derive
// them from CTransInPlaceInputPin and CTransInPlaceOutputPin.
class CTransInPlaceFilter : public CTransformFilter {
public:
    CTransInPlaceFilter(const char* objectName, IUnknown* outer, REFCLSID clsid, HRESULT* phr,
                        bool modifiesData = true);

    // Changes one sample in place. S_OK delivers it, S_FALSE drops it, an error ends
    // streaming.
    virtual HRESULT Transform(IMediaSample* sample) = 0;
    // The two-sample form stays visible beside it; this filter never calls it.
    using CTransformFilter::Transform;

    // The pins offer their peers' types, so these are never asked.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;

    // Used only when the output has an allocator of its own: at least as many and as large
    // buffers as the input allocator has, and what downstream asked for.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // When the newly connected pin's type differs from the other pin's, reconnects the
    // other pin with the new type.
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override;

    // Non-media samples go on untouched; with separate allocators the sample is copied
    // first; then Transform and delivery.
    HRESULT Receive(IMediaSample* sample) override;

    bool ModifiesData() const { return m_bModifiesData; }
    CTransInPlaceInputPin* InputPin() const;
    CTransInPlaceOutputPin* OutputPin() const;

    // Whether input and output use different allocators (the copy case).
    bool UsingDifferentAllocators() const;

protected:
    CTransformInputPin* CreateInputPin(HRESULT* phr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;
    // An output buffer holding a copy of the sample, its properties included.
    HRESULT CopySample(IMediaSample* source, IMediaSample** copy);

    bool m_bModifiesData;

    friend class CTransInPlaceInputPin;
    friend class CTransInPlaceOutputPin;
};
