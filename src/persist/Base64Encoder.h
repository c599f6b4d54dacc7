#pragma once
#include "persist/EncBase.h"

// Standard base64 with "=" padding and a line feed after every LineLength characters.
class CQKBase64Encoder : public CQKEncBase {
public:
    LONG EncodeFinish(BYTE* out, LONG* outSize) override;
    void DecodeFinish(BYTE* out, LONG* outSize) override;
    void Reset() override;
    LONG Encode(const BYTE* in, LONG inLength, BYTE* out, LONG outSize) override;
    LONG Decode(const BYTE* in, LONG inLength, BYTE* out, LONG outSize) override;

    // Characters for n bytes without line feeds.
    static LONGLONG EncodedLength(LONG n) { return (static_cast<LONGLONG>(n) + 2) / 3 * 4; }
    // The most bytes that n characters can yield.
    static LONGLONG DecodedLength(LONG n) { return (static_cast<LONGLONG>(n) + 3) / 4 * 3; }

private:
    void EncodeStep(const BYTE* in, BYTE* out);
    void PutCharacter(BYTE* out, int value);
    // After a group's last character: the next state, or a line feed when the line is full.
    LONG AfterGroupEnd(LONG nextState);
};
