// The common automation interface's answers about this filter's pins and formats.
#include "filter/DynRateCtrl.h"

#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"
#include "media/MediaTypeConverter.h"
#include "platform/AdoptReference.h"
#include "platform/ResultMacros.h"

#include <control.h>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

constexpr LONG kVideoStreamType = 1;
constexpr DWORD kStateTimeoutMs = 1000;

// The one pin of each direction has index 0; every other index is refused first.
HRESULT CheckPinArguments(LONG index, const void* result) {
    if (index != 0) {
        return E_INVALIDARG;
    }
    return result != nullptr ? S_OK : E_POINTER;
}

HRESULT PinName(CBasePin* pin, BSTR* name) {
    if (pin == nullptr) {
        return E_FAIL;
    }
    PIN_INFO info{};
    RETURN_IF_FAILED(pin->QueryPinInfo(&info));
    const ComPtr<IBaseFilter> filter = AdoptReference(info.pFilter); // the info's reference
    *name = SysAllocString(info.achName);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConnectionState(CBasePin* pin, VARIANT_BOOL* connected) {
    if (pin == nullptr) {
        return S_FALSE;
    }
    *connected = pin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace

STDMETHODIMP CDynRateCtrl::get_FilterName(BSTR* name) {
    return GetFilterName(name);
}

// The state of the whole graph as its media control reports it.
STDMETHODIMP CDynRateCtrl::get_FilterState(LONG* state) {
    RETURN_HR_IF_NULL(E_POINTER, state);
    if (m_pGraph == nullptr) {
        *state = State_Stopped;
        return S_OK;
    }
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    if (FAILED(m_pGraph->QueryInterface(IID_PPV_ARGS(&graph))) || FAILED(graph.As(&control))) {
        return E_NOINTERFACE;
    }
    OAFilterState graphState = State_Stopped;
    RETURN_IF_FAILED(control->GetState(kStateTimeoutMs, &graphState));
    *state = graphState;
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::get_InputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::get_OutputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::get_InputPinName(LONG index, BSTR* name) {
    const HRESULT checked = CheckPinArguments(index, name);
    if (checked != S_OK) {
        return checked;
    }
    return PinName(m_pInput, name);
}

STDMETHODIMP CDynRateCtrl::get_OutputPinName(LONG index, BSTR* name) {
    const HRESULT checked = CheckPinArguments(index, name);
    if (checked != S_OK) {
        return checked;
    }
    return PinName(m_pOutput, name);
}

STDMETHODIMP CDynRateCtrl::get_IsQORLInputPinConnected(LONG index, VARIANT_BOOL* connected) {
    const HRESULT checked = CheckPinArguments(index, connected);
    if (checked != S_OK) {
        return checked;
    }
    return ConnectionState(m_pInput, connected);
}

STDMETHODIMP CDynRateCtrl::get_IsQORLOutputPinConnected(LONG index, VARIANT_BOOL* connected) {
    const HRESULT checked = CheckPinArguments(index, connected);
    if (checked != S_OK) {
        return checked;
    }
    return ConnectionState(m_pOutput, connected);
}

STDMETHODIMP CDynRateCtrl::get_InputPinStreamType(LONG index, LONG* type) {
    const HRESULT checked = CheckPinArguments(index, type);
    if (checked != S_OK) {
        return checked;
    }
    *type = kVideoStreamType;
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::get_OutputPinStreamType(LONG index, LONG* type) {
    return get_InputPinStreamType(index, type);
}

// Reads the bitmap header where the connection's format keeps it; -1 while the pin is
// missing or unconnected, or the format has no bitmap header.
HRESULT CDynRateCtrl::ReadConnectionFormat(CBasePin* pin, LONG index, FormatField field,
                                           LONG* value) {
    const HRESULT checked = CheckPinArguments(index, value);
    if (checked != S_OK) {
        return checked;
    }
    *value = -1;
    if (pin == nullptr || !pin->IsConnected()) {
        return S_OK;
    }
    VIDEOINFOHEADER video;
    if (FAILED(CMediaTypeConverter::NormalizeVideoHeader(pin->CurrentMediaType(), &video))) {
        return S_OK;
    }
    const BITMAPINFOHEADER& header = video.bmiHeader;
    switch (field) {
    case FormatField::Width:
        *value = header.biWidth;
        break;
    case FormatField::Height:
        *value = header.biHeight;
        break;
    case FormatField::BitCount:
        *value = header.biBitCount;
        break;
    }
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::get_InWidth(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, FormatField::Width, value);
}

STDMETHODIMP CDynRateCtrl::get_InHeight(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, FormatField::Height, value);
}

STDMETHODIMP CDynRateCtrl::get_OutWidth(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pOutput, index, FormatField::Width, value);
}

STDMETHODIMP CDynRateCtrl::get_OutHeight(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pOutput, index, FormatField::Height, value);
}

STDMETHODIMP CDynRateCtrl::get_InBits(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, FormatField::BitCount, value);
}

STDMETHODIMP CDynRateCtrl::get_OutBits(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pOutput, index, FormatField::BitCount, value);
}
