/*
 * Hands text that a storage medium has already fetched to a reader's buffer by kind; both
 * CopyStoredText overloads run one template, whose WideForm and AnsiForm calls convert only when
 * the text is not yet in the form the kind needs.
 */
#include "persist/TextValueCopy.h"

#include <cstring>

#include "persist/ValueText.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

namespace {

// Returns its argument by reference, so text that is already wide is passed on without a copy.
const std::wstring& WideForm(const std::wstring& text) {
    return text;
}
std::wstring WideForm(const std::string& ansiText) {
    return AnsiToWideOrThrow(ansiText.c_str());
}
std::string AnsiForm(const std::wstring& text) {
    return WideToAnsiOrThrow(text);
}
const std::string& AnsiForm(const std::string& ansiText) {
    return ansiText;
}

template <class Text>
HRESULT CopyByKind(const Text& text, void* data, LONG size, PersistKind kind, DWORD vt,
                   BinaryTextDecoder decodeBinary) {
    if (text.empty() && kind != PERSIST_STRING) {
        return E_FAIL;
    }
    switch (kind) {
    case PERSIST_VALUE:
        return TextToValue(WideForm(text), data, size, vt);
    case PERSIST_STRING:
        return CopyTextToBuffer(AnsiForm(text), data, size);
    case PERSIST_BINARY:
        return decodeBinary != nullptr ? decodeBinary(WideForm(text), data, size) : E_NOTIMPL;
    default:
        return S_OK; // the value is present; nothing to move
    }
}

} // namespace

HRESULT CopyTextToBuffer(const std::string& text, void* data, LONG size) {
    RETURN_HR_IF_NULL(E_POINTER, data);
    // The first test guards the second: at size 0, size - 1 would become a huge size_t and let the
    // copy through. With size 4, "abc" fits together with its zero, while "abcd" is refused.
    if (size < 1 || text.size() > static_cast<size_t>(size - 1)) {
        return E_FAIL;
    }
    memcpy(data, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT CopyStoredText(const std::wstring& text, void* data, LONG size, PersistKind kind, DWORD vt,
                       BinaryTextDecoder decodeBinary) {
    return CopyByKind(text, data, size, kind, vt, decodeBinary);
}

HRESULT CopyStoredText(const std::string& ansiText, void* data, LONG size, PersistKind kind,
                       DWORD vt, BinaryTextDecoder decodeBinary) {
    return CopyByKind(ansiText, data, size, kind, vt, decodeBinary);
}
