#pragma once
#include <windows.h>

// FOURCC codes and the subtype GUIDs built from them
// (Data1 = the FOURCC, the rest 0000-0010-8000-00AA00389B71).
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

inline GUID FourCCSubtype(DWORD fourcc) {
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// True when the GUID has the FOURCC form, whatever its first 32 bits.
inline bool IsFourCCSubtype(const GUID& guid) {
    const GUID pattern = FourCCSubtype(guid.Data1);
    return IsEqualGUID(guid, pattern) != FALSE;
}

inline bool IsFourCCSubtype(const GUID& guid, DWORD fourcc) {
    return guid.Data1 == fourcc && IsFourCCSubtype(guid);
}
