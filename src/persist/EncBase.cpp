/*
 * Decides whether the encoders may write another byte, growing the object's own storage when they
 * have no output area, and later hands the stored result out once.
 */
#include "persist/EncBase.h"

#include <cstring>

bool CQKEncBase::HasRoom(BYTE* out, LONG* outSize) {
    if (OutPos < *outSize) {
        return true;
    }
    if (out != nullptr) {
        return false;
    }
    m_length = OutPos;
    if (FAILED(ReserveMore(kOwnStorageGrowth))) {
        return false;
    }
    *outSize = m_capacity;
    return OutPos < *outSize;
}

LONG CQKEncBase::TakeStored(BYTE* dst, LONG dstSize) {
    if (m_data == nullptr || m_length == 0 || dst == nullptr || dstSize < m_length) {
        return -1;
    }
    const LONG copied = m_length;
    memcpy(dst, m_data, static_cast<size_t>(copied));
    // Zeroing the length makes a second take answer -1; a refused take leaves the result in place.
    m_length = 0;
    Reset();
    return copied;
}

LONG CQKEncBase::GetEncoded(BYTE* dst, LONG dstSize) {
    return TakeStored(dst, dstSize);
}

LONG CQKEncBase::GetDecoded(BYTE* dst, LONG dstSize) {
    return TakeStored(dst, dstSize);
}
