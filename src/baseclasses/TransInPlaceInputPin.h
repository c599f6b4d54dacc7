#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/TransformInputPin.h"

class CTransInPlaceFilter;

// The input pin of a CTransInPlaceFilter. It accepts a type when the filter's CheckInputType
// does and, while the output is connected, downstream accepts it too; it offers downstream's
// types. Allocators: it offers only the output side's allocator and hands the one upstream
// chooses on to the output side.
class CTransInPlaceInputPin : public CTransformInputPin {
public:
    CTransInPlaceInputPin(const char* objectName, CTransInPlaceFilter* filter, HRESULT* phr,
                          LPCWSTR pinName);

    // The types of the pin connected to the output; VFW_E_NOT_CONNECTED without one.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

    // The output's allocator (or downstream's) while the output is connected; otherwise
    // VFW_E_NO_ALLOCATOR, and upstream uses one of its own, as it would connected to the
    // next filter directly.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    // Keeps the allocator and lets the output side decide again whether it can share it.
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // Downstream's requirements while the output is connected.
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;

    // Whether the input allocator may serve the output as well: its samples are writable,
    // or the filter leaves the data alone.
    bool CanShareAllocator() const;

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};
