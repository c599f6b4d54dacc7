// The common automation interface's answers about this filter's video format.
#include "filter/DynRateCtrl.h"

#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"
#include "media/MediaTypeConverter.h"

// Reads the bitmap header where the connection's format keeps it; -1 while the pin is
// missing or unconnected, or the format has no bitmap header.
HRESULT CDynRateCtrl::ReadConnectionFormat(CBasePin* pin, LONG index, FormatField field,
                                           LONG* value) {
    const CMediaType* type = nullptr;
    const HRESULT checked = ConnectionTypeForAnswer(pin, index, value, &type);
    // S_OK without a type is already a complete answer, with the value set by the helper, so it is
    // returned just like an error code.
    if (checked != S_OK || type == nullptr) {
        return checked;
    }
    VIDEOINFOHEADER video;
    // The call still succeeds here, and the value keeps the -1 it was given before.
    if (FAILED(CMediaTypeConverter::NormalizeVideoHeader(*type, &video))) {
        return S_OK;
    }
    // The header has been copied into one common layout, so the cases below need not know which
    // format block the connection uses.
    const BITMAPINFOHEADER& header = video.bmiHeader;
    switch (field) {
    case FormatField::Width:
        *value = header.biWidth;
        break;
    // The height keeps its sign: a top-down bitmap of 1080 lines gives -1080, so callers who want
    // a size must take the absolute value.
    case FormatField::Height:
        *value = header.biHeight;
        break;
    case FormatField::BitCount:
        *value = header.biBitCount;
        break;
    }
    return S_OK;
}

// The pin pointer is passed as it stands and may be null, because asking for a size does not
// create the pins.
STDMETHODIMP CDynRateCtrl::get_InWidth(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, FormatField::Width, value);
}

STDMETHODIMP CDynRateCtrl::get_InHeight(LONG index, LONG* value) {
    return ReadConnectionFormat(m_pInput, index, FormatField::Height, value);
}

// The output getters read the output pin's own connection, so they can answer -1 while the input
// already reports a size.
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
