#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseOutputPin.h"
#include "platform/CritSec.h"

class CTransformFilter;
class CPosPassThru;

// The output pin of a CTransformFilter: id "Out"; the connection hooks, the type check, the
// offered types and the buffer sizes go to the filter. Quality notifications from downstream
// go to AlterQuality, and S_FALSE from it passes them upstream through the input pin.
// IMediaSeeking and IMediaPosition pass through to the upstream pin of the input.
class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr,
                        LPCWSTR pinName);
    ~CTransformOutputPin() override;

    // IMediaSeeking and IMediaPosition (created on first use), then those of the base pin.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP QueryId(LPWSTR* id) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    // The filter's CompleteConnect, then the allocator decision.
    HRESULT CompleteConnect(IPin* receivePin) override;

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // CheckTransform against the input type; E_INVALIDARG while the input is unconnected.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    // The filter's types while the input is connected; none before.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;

protected:
    CTransformFilter* m_pTransformFilter;

private:
    // Seeking is asked for from streaming threads too, so a leaf lock guards its creation
    // rather than the filter lock.
    CCritSec m_positionLock{"TransformOutputPin.cpp: CTransformOutputPin.m_positionLock"};
    CPosPassThru* m_pPosition = nullptr; // holds one non-delegating reference
};
