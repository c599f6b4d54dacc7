#pragma once
#include <windows.h>
#include <strmif.h>

// An AM_MEDIA_TYPE that owns its format block (COM task memory) and its pUnk reference.
// Adds no data members, so an AM_MEDIA_TYPE array element can be handled as one.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    ~CMediaType();

    // A failed copy leaves the type without a format block (cbFormat 0).
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);

    // Equivalent video types count as equal, see AreMediaTypesEqual.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const;

    // Deep copy; E_OUTOFMEMORY when the format block cannot be allocated.
    HRESULT Set(const AM_MEDIA_TYPE& type);

    // A type with a major type is valid.
    bool IsValid() const;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    ULONG FormatLength() const { return cbFormat; }
    BYTE* Format() const { return pbFormat; }

    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    // A fixed sample size; 0 makes the size variable.
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    ULONG GetSampleSize() const;
    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }

    // A new format block of `length` bytes, zeroed; null when out of memory (the old block
    // is kept then).
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the block keeping its leading bytes; null when out of memory.
    BYTE* ReallocFormatBuffer(ULONG length);
    // Copies `length` bytes into a new block; false when out of memory.
    bool SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();

    // Frees what the type owns and makes it an empty type (fixed-size samples of 1 byte).
    void InitMediaType();

    // GUID_NULL major or format type: the type leaves the rest open.
    bool IsPartiallySpecified() const;
    // True when every field that `partial` specifies matches this type.
    bool MatchesPartial(const CMediaType* partial) const;
};

// Frees what an AM_MEDIA_TYPE owns (format block, pUnk) and clears those fields.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type allocated with the task allocator, as IEnumMediaTypes::Next hands out.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// Deep copy into an uninitialised `target`; E_OUTOFMEMORY leaves it without a format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A deep copy in task memory (free with DeleteMediaType); null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
