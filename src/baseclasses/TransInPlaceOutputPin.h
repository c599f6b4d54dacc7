#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/TransformOutputPin.h"

class CTransInPlaceFilter;

// The output pin of a CTransInPlaceFilter. It accepts a type when the filter's
// CheckInputType does and, while the input is connected, upstream accepts it too; it offers
// upstream's types. While the filter streams with separate allocators it accepts only the
// current type, since upstream cannot be asked to change what is copied.
//
// Allocator: the input's allocator where the input can share it and downstream takes it;
// otherwise one of its own (downstream's or a new CMemAllocator, never the input's),
// sized by DecideBufferSize.
class CTransInPlaceOutputPin : public CTransformOutputPin {
public:
    CTransInPlaceOutputPin(const char* objectName, CTransInPlaceFilter* filter, HRESULT* phr,
                           LPCWSTR pinName);

    // The types of the pin connected to the input; VFW_E_NOT_CONNECTED without one.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    // Decides the allocator again after the input's allocator changed.
    HRESULT ReviseAllocator();
    void SetAllocator(IMemAllocator* allocator);

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};
