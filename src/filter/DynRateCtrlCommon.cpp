// The common automation interface's answers about this filter's pins and formats.
#include "filter/DynRateCtrl.h"

#include "automation/PinAnswers.h"
#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"
#include "media/MediaTypeConverter.h"
#include "platform/ResultMacros.h"

namespace {

constexpr LONG kVideoStreamType = 1;

} // namespace

STDMETHODIMP CDynRateCtrl::get_FilterName(BSTR* name) {
    return GetFilterName(name);
}

// The state of the whole graph as its media control reports it.
STDMETHODIMP CDynRateCtrl::get_FilterState(LONG* state) {
    return AnswerGraphState(m_pGraph, state);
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
    return AnswerPinName(index, m_pInput, name);
}

STDMETHODIMP CDynRateCtrl::get_OutputPinName(LONG index, BSTR* name) {
    return AnswerPinName(index, m_pOutput, name);
}

STDMETHODIMP CDynRateCtrl::get_IsQORLInputPinConnected(LONG index, VARIANT_BOOL* connected) {
    return AnswerPinConnected(index, m_pInput, connected);
}

STDMETHODIMP CDynRateCtrl::get_IsQORLOutputPinConnected(LONG index, VARIANT_BOOL* connected) {
    return AnswerPinConnected(index, m_pOutput, connected);
}

STDMETHODIMP CDynRateCtrl::get_InputPinStreamType(LONG index, LONG* type) {
    return AnswerStreamType(index, kVideoStreamType, type);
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
