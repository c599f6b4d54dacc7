/*
 * Manages what an AM_MEDIA_TYPE can own, a format block in COM task memory and a reference on
 * pUnk, through free functions and the CMediaType class built on them. Copies go through
 * CopyMediaType, which overwrites its target without freeing it, so CMediaType::Set frees the old
 * contents first. The format methods change pbFormat and cbFormat together, so the length matches
 * the block.
 */
#include "baseclasses/MediaType.h"

#include <cstring>

#include "media/MediaTypeEquivalence.h"

namespace {

void ClearMediaType(AM_MEDIA_TYPE& type) {
    std::memset(&type, 0, sizeof(type));
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = 1;
}

} // namespace

// Nulling the pointers makes a second call harmless. The GUIDs and sample fields stay as they
// were.
void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return;
    }
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    *target = *source;
    // The struct assignment copied only the pointer, so the copy takes its own reference.
    if (target->pUnk != nullptr) {
        target->pUnk->AddRef();
    }
    // A length without a block, or a block without a length, becomes an empty format. Until one of
    // the assignments below, the target still points at the source's block.
    if (source->cbFormat == 0 || source->pbFormat == nullptr) {
        target->cbFormat = 0;
        target->pbFormat = nullptr;
        return S_OK;
    }
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
        target->cbFormat = 0;
        return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(type, source))) {
        // The failed copy already holds its pUnk reference, which freeing the struct alone would
        // leak.
        FreeMediaType(*type);
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE() {
    ClearMediaType(*this);
}

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    majortype = *majorType;
}

// Delegating to the default constructor gives Set null pointers to free instead of indeterminate
// ones.
CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : CMediaType() {
    Set(type);
}

CMediaType::CMediaType(const CMediaType& type) : CMediaType() {
    Set(type);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    Set(type);
    return *this;
}

bool CMediaType::operator==(const CMediaType& other) const {
    return AreMediaTypesEqual(*this, other);
}

bool CMediaType::operator!=(const CMediaType& other) const {
    return !(*this == other);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
    // Freeing first would destroy the source when a type is assigned to itself.
    if (&type == this) {
        return S_OK;
    }
    FreeMediaType(*this);
    return CopyMediaType(this, &type);
}

bool CMediaType::IsValid() const {
    return !IsEqualGUID(majortype, GUID_NULL);
}

void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
}

// lSampleSize keeps its old value: after SetSampleSize(4096) and this call it is still 4096, but
// GetSampleSize returns 0.
void CMediaType::SetVariableSize() {
    bFixedSizeSamples = FALSE;
}

ULONG CMediaType::GetSampleSize() const {
    return IsFixedSize() ? lSampleSize : 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    // An unchanged length reuses the block, so pointers from Format() stay valid but their
    // contents are zeroed.
    if (cbFormat == length && pbFormat != nullptr) {
        std::memset(pbFormat, 0, length);
        return pbFormat;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    // Even an unchanged length gets a new block, so earlier Format() pointers go stale. Growing
    // from 40 to 100 bytes keeps 40 and zeroes 60; shrinking from 100 to 40 keeps the first 40. On
    // failure the old block stays.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, length);
    if (pbFormat != nullptr) {
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    }
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return block;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    BYTE* block = AllocFormatBuffer(length);
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, format, length);
    return true;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat != nullptr) {
        CoTaskMemFree(pbFormat);
    }
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() {
    // Must come before the clearing, which would overwrite the owning pointers.
    FreeMediaType(*this);
    ClearMediaType(*this);
}

// An open subtype alone does not count here, though MatchesPartial treats it as a wildcard.
bool CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (!IsEqualGUID(partial->majortype, GUID_NULL) &&
        !IsEqualGUID(partial->majortype, majortype)) {
        return false;
    }
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(partial->subtype, subtype)) {
        return false;
    }
    // An open format type also leaves the format block unchecked, whatever its length.
    if (IsEqualGUID(partial->formattype, GUID_NULL)) {
        return true;
    }
    if (!IsEqualGUID(partial->formattype, formattype) || partial->cbFormat != cbFormat) {
        return false;
    }
    // The lengths are equal here, so one count bounds both blocks; a zero length skips the
    // comparison, as the pointers may be null.
    return cbFormat == 0 || std::memcmp(partial->pbFormat, pbFormat, cbFormat) == 0;
}
