/*
 * Turns bytes into base64 text and back one character at a time, as a state machine whose
 * position, pending bits and line count live in the fields inherited from CQKEncBase. Encode
 * drives EncodeStep while input lasts, then EncodeFinish closes the last group; Decode has its own
 * switch over the same State and Carry. HasRoom is asked before a byte goes out, and it also grows
 * the object's own storage when no output area is given. A completed run leaves its length in
 * m_length and resets the rest, because the next run starts from whatever State it finds.
 */
#include "persist/Base64Encoder.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const BYTE kLineFeed = 10;
const BYTE kPad = '=';

// Encoder states beyond the four group positions.
enum : LONG {
    STATE_LINE_FEED = 5,
    STATE_TWO_PADS = 6,
    STATE_ONE_PAD = 7,
    STATE_DONE = 8,
};

// The 6-bit value of an alphabet character, -1 for whitespace, -2 for the pad, -3 otherwise.
int ClassifyCharacter(BYTE c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
    case '+':
        return 62;
    case '/':
        return 63;
    case ' ':
    case 9:
    case 10:
    case 12:
    case 13:
        return -1;
    case '=':
        return -2;
    default:
        return -3;
    }
}

} // namespace

void CQKBase64Encoder::Reset() {
    State = 0;
    InPos = 0;
    OutPos = 0;
    LineCount = 0;
    Carry = 0;
}

void CQKBase64Encoder::PutCharacter(BYTE* out, int value) {
    Put(out, static_cast<BYTE>(kAlphabet[value]));
    ++LineCount;
}

// The line is checked only between groups, so a group is never split: with LineLength 72 the feed
// comes after 18 groups, which is 54 input bytes.
LONG CQKBase64Encoder::AfterGroupEnd(LONG nextState) {
    if (LineCount >= LineLength) {
        LineCount = 0;
        return STATE_LINE_FEED;
    }
    return nextState;
}

// Carry keeps the last byte read, whose low bits are still owed to the next character. For "Man"
// (77, 97, 110): 77 >> 2 = 19 gives T, 16 + 6 = 22 gives W, 4 + 1 = 5 gives F, and 110 & 63 = 46
// gives u without reading input.
void CQKBase64Encoder::EncodeStep(const BYTE* in, BYTE* out) {
    switch (State) {
    case 0: {
        const BYTE b = in[InPos++];
        PutCharacter(out, b >> 2);
        Carry = b;
        State = 1;
        break;
    }
    case 1: {
        const BYTE b = in[InPos++];
        PutCharacter(out, ((Carry & 3) << 4) + (b >> 4));
        Carry = b;
        State = 2;
        break;
    }
    case 2: {
        const BYTE b = in[InPos++];
        PutCharacter(out, ((Carry & 15) << 2) + (b >> 6));
        Carry = b;
        State = 3;
        break;
    }
    case 3:
        PutCharacter(out, Carry & 63);
        State = AfterGroupEnd(0);
        break;
    case STATE_LINE_FEED:
        Put(out, kLineFeed);
        State = 0;
        break;
    }
}

LONG CQKBase64Encoder::Encode(const BYTE* in, LONG inLength, BYTE* out, LONG outSize) {
    if (out == nullptr) {
        outSize = m_capacity;
    }
    while (InPos < inLength && HasRoom(out, &outSize)) {
        EncodeStep(in, out);
    }
    // Input used up: the pending fourth character and line feed.
    while ((State == 3 || State == STATE_LINE_FEED) && HasRoom(out, &outSize)) {
        EncodeStep(in, out);
    }
    EncodeFinish(out, &outSize);
    m_length = OutPos;
    Reset();
    return m_length;
}

LONG CQKBase64Encoder::EncodeFinish(BYTE* out, LONG* outSize) {
    while (State != STATE_DONE && HasRoom(out, outSize)) {
        switch (State) {
        case 0:
            State = STATE_DONE;
            break;
        // A single leftover byte ends as two characters and two pads: "M" (77) gives 19 and 16, so
        // "TQ==".
        case 1:
            PutCharacter(out, (Carry & 3) << 4);
            State = STATE_TWO_PADS;
            break;
        case 2:
            PutCharacter(out, (Carry & 15) << 2);
            State = STATE_ONE_PAD;
            break;
        case 3:
            PutCharacter(out, Carry & 63);
            State = AfterGroupEnd(STATE_DONE);
            break;
        case STATE_LINE_FEED:
            Put(out, kLineFeed);
            State = STATE_DONE;
            break;
        case STATE_TWO_PADS:
            Put(out, kPad);
            State = STATE_ONE_PAD;
            break;
        case STATE_ONE_PAD:
            Put(out, kPad);
            State = AfterGroupEnd(STATE_DONE);
            break;
        default:
            State = STATE_DONE;
            break;
        }
    }
    return OutPos;
}

void CQKBase64Encoder::DecodeFinish(BYTE*, LONG*) {}

LONG CQKBase64Encoder::Decode(const BYTE* in, LONG inLength, BYTE* out, LONG outSize) {
    if (out == nullptr) {
        outSize = m_capacity;
    } else if (outSize < DecodedLength(inLength)) {
        // Room is judged by the input length, line feeds included: 73 characters ask for 57 bytes
        // although 72 of them yield only 54.
        return 0;
    }
    while (InPos < inLength && HasRoom(out, &outSize)) {
        const int value = ClassifyCharacter(in[InPos++]);
        if (value == -1) {
            continue;
        }
        if (value == -2) {
            break;
        }
        if (value < 0) {
            // Not base64: stop here and keep the state.
            return OutPos;
        }
        switch (State) {
        case 0:
            State = 1;
            break;
        case 1:
            // The cast drops the bits of Carry that already went out: "TW" gives (19 << 2) + (22
            // >> 4) = 77, and a following F gives 353, cut to 97.
            Put(out, static_cast<BYTE>((Carry << 2) + (value >> 4)));
            State = 2;
            break;
        case 2:
            Put(out, static_cast<BYTE>((Carry << 4) + (value >> 2)));
            State = 3;
            break;
        default:
            Put(out, static_cast<BYTE>((Carry << 6) + value));
            State = 0;
            break;
        }
        Carry = static_cast<BYTE>(value);
    }
    m_length = OutPos;
    Reset();
    return m_length;
}
