#include "persist/ValueText.h"

#include <oleauto.h>

#include <cstring>

#include "persist/DecimalMark.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

namespace {

// Bytes of a VARIANT's value area that a scalar may use.
const LONG kValueAreaSize = 8;

// Types whose whole value lies in the value area; pointer types never travel as values.
bool IsScalarType(DWORD vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
        return true;
    default:
        return false;
    }
}

// A VARIANT cleared when the object goes.
class CVariant {
public:
    CVariant() { VariantInit(&m_value); }
    ~CVariant() { VariantClear(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    VARIANT* Get() { return &m_value; }
    void* ValueArea() { return &m_value.bVal; }

private:
    VARIANT m_value;
};

} // namespace

HRESULT ValueToText(const void* data, LONG size, DWORD vt, std::wstring* text) {
    text->clear();
    if (size < 0 || size > kValueAreaSize || (size > 0 && data == nullptr)) {
        return E_INVALIDARG;
    }
    if (vt == VT_BSTR) {
        // The value is a BSTR owned by the caller: take its text, leave it alone.
        BSTR string = nullptr;
        if (size == sizeof(string)) {
            memcpy(&string, data, sizeof(string));
        }
        if (string != nullptr) {
            text->assign(string, SysStringLen(string));
        }
        return S_OK;
    }
    if (!IsScalarType(vt)) {
        return S_OK;
    }
    CVariant value;
    V_VT(value.Get()) = static_cast<VARTYPE>(vt);
    if (size > 0) {
        memcpy(value.ValueArea(), data, static_cast<size_t>(size));
    }
    if (FAILED(VariantChangeType(value.Get(), value.Get(), 0, VT_BSTR))) {
        return S_OK;
    }
    BSTR string = V_BSTR(value.Get());
    if (string != nullptr) {
        text->assign(string, SysStringLen(string));
    }
    return S_OK;
}

HRESULT TextToValue(const std::wstring& text, void* data, LONG size, DWORD vt) {
    if (size < 0 || size > kValueAreaSize || (size > 0 && data == nullptr)) {
        return E_INVALIDARG;
    }
    if (!IsScalarType(vt)) {
        return E_FAIL;
    }
    const bool real = IsRealType(vt);
    std::wstring source = text;
    if (real) {
        RETURN_IF_FAILED(TextWithPointMark(text, &source));
    }
    CVariant value;
    V_VT(value.Get()) = VT_BSTR;
    V_BSTR(value.Get()) = SysAllocStringLen(source.data(), static_cast<UINT>(source.size()));
    if (V_BSTR(value.Get()) == nullptr) {
        V_VT(value.Get()) = VT_EMPTY;
        return E_OUTOFMEMORY;
    }
    // A text that is no value of the type fails with the conversion's reason; the target
    // keeps what it held, as for a missing value. A real number, its mark now '.', is read
    // by the invariant locale, whose thousands separator no longer occurs in it.
    const LCID locale = real ? LOCALE_INVARIANT : LOCALE_USER_DEFAULT;
    const USHORT flags = real ? VARIANT_NOUSEROVERRIDE : 0;
    RETURN_IF_FAILED(
        VariantChangeTypeEx(value.Get(), value.Get(), locale, flags, static_cast<VARTYPE>(vt)));
    if (size > 0) {
        memcpy(data, value.ValueArea(), static_cast<size_t>(size));
    }
    return S_OK;
}

HRESULT TextToStore(const void* data, LONG size, PersistKind kind, DWORD vt, std::wstring* text) {
    text->clear();
    switch (kind) {
    case PERSIST_VALUE: {
        RETURN_IF_FAILED(ValueToText(data, size, vt, text));
        break;
    }
    case PERSIST_STRING:
        *text = AnsiToWideOrThrow(static_cast<const char*>(data));
        return S_OK;
    default:
        break; // no text
    }
    return text->empty() ? E_FAIL : S_OK;
}
