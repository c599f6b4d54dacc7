#pragma once
#include "platform/BaseBuffer.h"

// Common state of the block encoders. An output area of null means the object's own
// storage, grown as it fills; GetEncoded or GetDecoded then hands the result out.
class CQKEncBase : public CBuffer {
public:
    virtual LONG EncodeFinish(BYTE* out, LONG* outSize) = 0;
    virtual void DecodeFinish(BYTE* out, LONG* outSize) = 0;
    virtual void Reset() = 0;
    virtual LONG Encode(const BYTE* in, LONG inLength, BYTE* out, LONG outSize) = 0;
    virtual LONG GetEncoded(BYTE* dst, LONG dstSize);
    virtual LONG Decode(const BYTE* in, LONG inLength, BYTE* out, LONG outSize) = 0;
    virtual LONG GetDecoded(BYTE* dst, LONG dstSize);

protected:
    static constexpr LONG kOwnStorageGrowth = 1240;

    // True when one more output byte fits; grows the own storage when out is null.
    bool HasRoom(BYTE* out, LONG* outSize);
    void Put(BYTE* out, BYTE value) { (out != nullptr ? out : m_data)[OutPos++] = value; }

    LONG LineLength = 72;
    LONG State = 0;
    LONG InPos = 0;
    LONG OutPos = 0;
    LONG LineCount = 0;
    BYTE Carry = 0;

private:
    LONG TakeStored(BYTE* dst, LONG dstSize);
};
