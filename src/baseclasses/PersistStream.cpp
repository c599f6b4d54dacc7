/*
 * Stores an owner's settings as a fixed-width text version field followed by whatever the owner's
 * overrides write. Save and Load take the same order, field first, so GetFileVersion already
 * answers the stream's version when ReadFromStream runs. Both clear the dirty flag only after the
 * owner's part has succeeded too.
 */
#include "baseclasses/PersistStream.h"

#include <vfwmsgs.h>
#include <cwchar>

#include "platform/ResultMacros.h"

namespace {

// 24 bytes of two-byte characters give 12; the buffers add one for a terminator that never reaches
// the stream.
constexpr size_t kVersionFieldChars = CPersistStream::kVersionFieldBytes / sizeof(WCHAR);

// Eleven zero-padded decimal digits and a space; exactly twelve characters for any value.
void FormatVersionField(DWORD version, WCHAR (&field)[kVersionFieldChars + 1]) {
    // Version 5 becomes "00000000005 ". From 0x80000000 up the cast turns negative and the sign
    // takes one of the eleven columns: 0xFFFFFFFF becomes "-0000000001 ".
    swprintf(field, kVersionFieldChars + 1, L"%011d ", static_cast<int>(version));
}

bool ParseVersionField(const WCHAR (&field)[kVersionFieldChars + 1], DWORD* version) {
    if (field[kVersionFieldChars - 1] != L' ') {
        return false;
    }
    WCHAR* end = nullptr;
    const long value = wcstol(field, &end, 10);
    // The number must end exactly at the space in the last column, so a letter or gap among the
    // digits is refused. A negative value casts back to the DWORD that was saved.
    if (end != field + kVersionFieldChars - 1) {
        return false;
    }
    *version = static_cast<DWORD>(value);
    return true;
}

// IStream::Write may write less than asked without failing; that is a failure here.
HRESULT WriteAll(IStream* stream, const void* data, ULONG size) {
    ULONG written = 0;
    RETURN_IF_FAILED(stream->Write(data, size, &written));
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// IStream::Read answers S_OK with fewer bytes at the end of the stream.
HRESULT ReadAll(IStream* stream, void* data, ULONG size) {
    ULONG read = 0;
    RETURN_IF_FAILED(stream->Read(data, size, &read));
    return read == size ? S_OK : STG_E_READFAULT;
}

} // namespace

CPersistStream::CPersistStream(IUnknown* /*outer*/, HRESULT* /*phr*/) {}

STDMETHODIMP CPersistStream::GetClassID(CLSID* clsid) {
    RETURN_HR_IF_NULL(E_POINTER, clsid);
    return GetPersistClassID(clsid);
}

STDMETHODIMP CPersistStream::IsDirty() {
    return m_fDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CPersistStream::Load(IStream* stream) {
    RETURN_HR_IF_NULL(E_POINTER, stream);
    WCHAR field[kVersionFieldChars + 1] = {};
    RETURN_IF_FAILED(ReadAll(stream, field, kVersionFieldBytes));
    if (!ParseVersionField(field, &m_fileVersion)) {
        return VFW_E_INVALID_FILE_VERSION;
    }
    const HRESULT hr = ReadFromStream(stream);
    RETURN_IF_FAILED(hr);
    m_fDirty = FALSE;
    return hr;
}

STDMETHODIMP CPersistStream::Save(IStream* stream, BOOL clearDirty) {
    RETURN_HR_IF_NULL(E_POINTER, stream);
    WCHAR field[kVersionFieldChars + 1] = {};
    FormatVersionField(GetSoftwareVersion(), field);
    RETURN_IF_FAILED(WriteAll(stream, field, kVersionFieldBytes));
    const HRESULT hr = WriteToStream(stream);
    RETURN_IF_FAILED(hr);
    if (clearDirty) {
        m_fDirty = FALSE;
    }
    // Hands on the owner's own success code, not a plain S_OK.
    return hr;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
    RETURN_HR_IF_NULL(E_POINTER, size);
    const int ownerBytes = SizeMax();
    // A negative answer counts as 0, since the unsigned cast would make it huge; 100 owner bytes
    // give 124.
    size->QuadPart = kVersionFieldBytes + static_cast<ULONGLONG>(ownerBytes > 0 ? ownerBytes : 0);
    return S_OK;
}

HRESULT CPersistStream::SetDirty(BOOL dirty) {
    m_fDirty = dirty;
    return S_OK;
}

HRESULT CPersistStream::WriteToStream(IStream* /*stream*/) {
    return S_OK;
}

HRESULT CPersistStream::ReadFromStream(IStream* /*stream*/) {
    return S_OK;
}

int CPersistStream::SizeMax() {
    return 0;
}

DWORD CPersistStream::GetSoftwareVersion() {
    return 0;
}
