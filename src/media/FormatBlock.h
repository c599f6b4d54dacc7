#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstring>

// Bounds-checked reads from a media type's format block. A read succeeds only when every byte
// it touches lies within the cbFormat bytes at pbFormat; blocks may be unaligned.
class FormatBlock {
public:
    explicit FormatBlock(const AM_MEDIA_TYPE& mt)
        : m_data(mt.pbFormat), m_size(mt.pbFormat != nullptr ? mt.cbFormat : 0) {}

    ULONG Size() const { return m_size; }
    bool Present() const { return m_data != nullptr && m_size != 0; }

    // True when [offset, offset + length) lies inside the block.
    bool Holds(ULONGLONG offset, ULONGLONG length) const {
        return m_data != nullptr && offset <= m_size && length <= m_size - offset;
    }

    template <typename T> bool Read(ULONGLONG offset, T* value) const {
        if (!Holds(offset, sizeof(T))) {
            return false;
        }
        std::memcpy(value, m_data + offset, sizeof(T));
        return true;
    }

    // Address of a range inside the block, or nullptr when it does not fit.
    const BYTE* At(ULONGLONG offset, ULONGLONG length) const {
        return Holds(offset, length) ? m_data + offset : nullptr;
    }

private:
    const BYTE* m_data;
    ULONG m_size;
};

// |value| as an unsigned 32-bit number; defined for LONG_MIN too.
inline DWORD UnsignedMagnitude(LONG value) {
    return value < 0 ? 0u - static_cast<DWORD>(value) : static_cast<DWORD>(value);
}
