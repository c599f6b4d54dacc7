/*
 * Turns media types and their GUIDs into short texts for trace output. DescribeMediaType picks a
 * form by format type, reads the block through FormatBlock and falls back to naming the three
 * GUIDs when no form fits. The name functions return either a constant string or a text in a
 * rotating slot, so callers free nothing. Those slots are the only shared state: a text lasts
 * until its slot comes round again, four requests later, whichever thread makes them. Anyone who
 * needs it longer must copy it.
 */
#include "media/MediaTypeDescription.h"

#include <dshow.h>
#include <dvdmedia.h>
#include <objbase.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Guids.h"
#include "diag/Trace.h"
#include "media/FormatBlock.h"
#include "media/FourCC.h"
#include "media/QgryFormat.h"
#include "platform/ComBoundary.h"
#include "platform/TextConversion.h"

namespace {

// Fixed texts in slots that are handed out in turn, without a lock.
template <size_t Count, size_t Size> class RotatingSlots {
public:
    // The interlocked increment gives concurrent callers different numbers, but a slot is reused
    // after Count further calls. The cast to ULONG keeps the index in range once the counter has
    // passed LONG_MAX and turned negative.
    char* Next() {
        const ULONG index = static_cast<ULONG>(InterlockedIncrement(&m_next));
        return m_slots[index % Count];
    }
    static constexpr int kSize = static_cast<int>(Size);

private:
    char m_slots[Count][Size] = {};
    // Starts at -1 because InterlockedIncrement returns the new value, so the first call gets slot
    // 0.
    volatile LONG m_next = -1;
};

// Each kind of text has its own ring, so building a description does not use up the slots of the
// names it contains. One description can need three GUID texts at once, for major type, subtype
// and format type, so that ring must not have fewer than three slots.
RotatingSlots<4, 200> g_descriptionSlots;
RotatingSlots<4, 30> g_subtypeSlots;
RotatingSlots<4, 39> g_guidSlots;

// Every helper that writes into a description uses this as the buffer size, so the text pointer it
// gets must be a slot of g_descriptionSlots.
constexpr int kDescriptionSize = decltype(g_descriptionSlots)::kSize;

struct NamedGuid {
    const GUID* guid;
    const char* name;
};

// Pairs a GUID's address with its own identifier as text, so the printed name cannot drift from
// the constant compared.
#define NAMED_GUID(name)                                                                           \
    { &(name), #name }

const NamedGuid kMajorTypeNames[] = {
    NAMED_GUID(MEDIATYPE_Video),         NAMED_GUID(MEDIATYPE_Audio),
    NAMED_GUID(MEDIATYPE_Text),          NAMED_GUID(MEDIATYPE_Midi),
    NAMED_GUID(MEDIATYPE_Stream),        NAMED_GUID(MEDIATYPE_Interleaved),
    NAMED_GUID(MEDIATYPE_File),          NAMED_GUID(MEDIATYPE_ScriptCommand),
    NAMED_GUID(MEDIATYPE_AUXLine21Data), NAMED_GUID(MEDIATYPE_VBI),
    NAMED_GUID(MEDIATYPE_Timecode),      NAMED_GUID(MEDIATYPE_QMRT),
    NAMED_GUID(MEDIATYPE_URL_STREAM),
};

const NamedGuid kFormatTypeNames[] = {
    NAMED_GUID(FORMAT_VideoInfo),     NAMED_GUID(FORMAT_VideoInfo2),
    NAMED_GUID(FORMAT_WaveFormatEx),  NAMED_GUID(FORMAT_MPEG2Video),
    NAMED_GUID(FORMAT_MPEG2Audio),    NAMED_GUID(FORMAT_DVD_LPCMAudio),
    NAMED_GUID(FORMAT_DolbyAC3),      NAMED_GUID(FORMAT_DvInfo),
    NAMED_GUID(FORMAT_None),          NAMED_GUID(FORMAT_MPEGVideo),
    NAMED_GUID(FORMAT_QGRYVideoInfo), NAMED_GUID(FORMAT_MPEGStreams),
};

#undef NAMED_GUID

// Returns nullptr for a GUID that is not in the table, and the callers then print the GUID itself.
template <size_t N> const char* FindName(const NamedGuid (&names)[N], const GUID& guid) {
    for (const NamedGuid& entry : names) {
        if (IsEqualGUID(guid, *entry.guid)) {
            return entry.name;
        }
    }
    return nullptr;
}

// Text of at most four characters taken from the bytes of a FOURCC.
struct FourCCText {
    char text[5];
};

// The bytes are copied in memory order, low byte first: 0x32595559 becomes "YUY2". The fifth
// character stays 0 and ends the text; a zero byte within the code ends it sooner.
FourCCText FourCCCharacters(DWORD fourcc) {
    FourCCText result = {};
    std::memcpy(result.text, &fourcc, 4);
    return result;
}

// These values are small numbers, not character codes, and would be unreadable as a FOURCC, so
// they are looked up first.
const char* StandardCompressionName(DWORD compression) {
    switch (compression) {
    case BI_RGB:
        return "RGB";
    case BI_BITFIELDS:
        return "BITF";
    case BI_RLE4:
        return "RLE4";
    case BI_RLE8:
        return "RLE8";
    default:
        return nullptr;
    }
}

// Returned by value, so the text needs no slot. Used as a call argument, the temporary lives until
// the whole snprintf call has ended.
struct CompressionText {
    char text[20];
};

// The FORMAT_VideoInfo form shows a FOURCC only when it is readable.
CompressionText DescribeCompression(DWORD compression, bool requireAlphanumeric) {
    CompressionText result = {};
    if (const char* name = StandardCompressionName(compression)) {
        snprintf(result.text, sizeof(result.text), "%s", name);
        return result;
    }
    const FourCCText characters = FourCCCharacters(compression);
    bool readable = true;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned char is needed because isalnum is undefined for negative values,
        // which a char above 127 can be.
        readable = readable && std::isalnum(static_cast<unsigned char>(characters.text[i]));
    }
    if (readable || !requireAlphanumeric) {
        snprintf(result.text, sizeof(result.text), "%s", characters.text);
    } else {
        snprintf(result.text, sizeof(result.text), "Comp=0x%08X",
                 static_cast<unsigned>(compression));
    }
    return result;
}

// Only the extents are compared, not the position. An extent of 0 counts as covering, so an
// rcTarget left empty adds nothing to the description. The height is compared by magnitude, which
// lets a top-down bitmap match.
bool TargetCoversBitmap(const RECT& target, const BITMAPINFOHEADER& header) {
    const LONGLONG width = static_cast<LONGLONG>(target.right) - target.left;
    const LONGLONG height = static_cast<LONGLONG>(target.bottom) - target.top;
    return (width == 0 || width == header.biWidth) &&
           (height == 0 || height == UnsignedMagnitude(header.biHeight));
}

// The text must already be terminated, since writing starts at its end. The length passed is what
// remains of the slot, so a long addition is cut off and still terminated.
void Append(char* text, const char* format, ...) {
    const size_t length = std::strlen(text);
    va_list args;
    va_start(args, format);
    vsnprintf(text + length, kDescriptionSize - length, format, args);
    va_end(args);
}

// Prints cbFormat and pbFormat as the type holds them, so the reader can tell a null block from
// one that is too short.
void DescribeMissingBlock(char* text, const char* kind, const AM_MEDIA_TYPE& mt) {
    snprintf(text, kDescriptionSize, "%s cbFormat = %d pbFormat=0x%p", kind,
             static_cast<int>(mt.cbFormat), static_cast<const void*>(mt.pbFormat));
}

// A typical result is "Vid YUY2 1920 x 1080 x 16 333333 (4147200 bytes)", where 333333 is the
// frame time in units of 100 ns. The height keeps its sign, so a top-down bitmap shows a negative
// one.
void DescribeVideoInfo(char* text, const AM_MEDIA_TYPE& mt) {
    const FormatBlock block(mt);
    VIDEOINFOHEADER vih;
    if (block.Size() < sizeof(VIDEOINFOHEADER) || !block.Read(0, &vih)) {
        DescribeMissingBlock(text, "Vid", mt);
        return;
    }
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    snprintf(text, kDescriptionSize, "Vid %s %d x %d x %d %lld (%d bytes)",
             DescribeCompression(bmi.biCompression, true).text, static_cast<int>(bmi.biWidth),
             static_cast<int>(bmi.biHeight), bmi.biBitCount,
             static_cast<long long>(vih.AvgTimePerFrame), static_cast<int>(bmi.biSizeImage));
    const RECT& target = vih.rcTarget;
    if (!TargetCoversBitmap(target, bmi)) {
        Append(text, " rcTarget=(%d,%d,%d,%d)", static_cast<int>(target.left),
               static_cast<int>(target.top), static_cast<int>(target.right),
               static_cast<int>(target.bottom));
    }
    LONG lowBit = 0;
    LONG highBit = 0;
    // The bit range lies beyond the plain header, so a block that ends before it still gets its
    // description, just without these two values.
    if (bmi.biCompression == FOURCC_QGRY && block.Read(kQgryLowBitOffset, &lowBit) &&
        block.Read(kQgryHighBitOffset, &highBit)) {
        Append(text, " lowBit=%d, highBit=%d", static_cast<int>(lowBit), static_cast<int>(highBit));
    }
}

// The rectangle of a FORMAT_VideoInfo2 or FORMAT_MPEG2Video description: horizontal pair,
// then vertical pair.
constexpr const char* kTargetPairsFormat = " rcTarget=(%d,%d %d,%d)";

// Serves both format types because MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, which can
// therefore be read at offset 0 in either case. The size demanded still differs: an MPEG2 block
// must hold the whole MPEG2VIDEOINFO.
void DescribeVideoInfo2(char* text, const AM_MEDIA_TYPE& mt, bool mpeg2) {
    const FormatBlock block(mt);
    const ULONG minimumSize = mpeg2 ? sizeof(MPEG2VIDEOINFO) : sizeof(VIDEOINFOHEADER2);
    VIDEOINFOHEADER2 vih;
    if (block.Size() < minimumSize || !block.Read(0, &vih)) {
        DescribeMissingBlock(text, mpeg2 ? "MPEG2Vid" : "Vid", mt);
        return;
    }
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    snprintf(text, kDescriptionSize, "%s %s %d x %d x %d %lld (%d:%d)", mpeg2 ? "MPEG2Vid" : "Vid",
             DescribeCompression(bmi.biCompression, false).text, static_cast<int>(bmi.biWidth),
             static_cast<int>(bmi.biHeight), bmi.biBitCount,
             static_cast<long long>(vih.AvgTimePerFrame), static_cast<int>(vih.dwPictAspectRatioX),
             static_cast<int>(vih.dwPictAspectRatioY));
    const RECT& target = vih.rcTarget;
    if (TargetCoversBitmap(target, bmi)) {
        return;
    }
    if (mpeg2) {
        // Written as a trace output of its own, ahead of the description.
        TracePrint(kTargetPairsFormat, static_cast<int>(target.left),
                   static_cast<int>(target.right), static_cast<int>(target.top),
                   static_cast<int>(target.bottom));
    } else {
        Append(text, kTargetPairsFormat, static_cast<int>(target.left),
               static_cast<int>(target.right), static_cast<int>(target.top),
               static_cast<int>(target.bottom));
    }
}

// The fields are read one by one instead of as a whole WAVEFORMATEX, because a PCM block may end
// before cbSize. Such a 16-byte block is described in full, and only the cbSize part is left out.
void DescribeWaveFormat(char* text, const AM_MEDIA_TYPE& mt) {
    const FormatBlock block(mt);
    constexpr ULONG kWithoutExtraSize = offsetof(WAVEFORMATEX, cbSize);
    WAVEFORMATEX wfx = {};
    if (block.Size() < kWithoutExtraSize || !block.Read(0, &wfx.wFormatTag) ||
        !block.Read(offsetof(WAVEFORMATEX, nChannels), &wfx.nChannels) ||
        !block.Read(offsetof(WAVEFORMATEX, nSamplesPerSec), &wfx.nSamplesPerSec) ||
        !block.Read(offsetof(WAVEFORMATEX, nAvgBytesPerSec), &wfx.nAvgBytesPerSec) ||
        !block.Read(offsetof(WAVEFORMATEX, wBitsPerSample), &wfx.wBitsPerSample)) {
        DescribeMissingBlock(text, "Aud", mt);
        return;
    }
    char extra[24] = "";
    if (block.Read(offsetof(WAVEFORMATEX, cbSize), &wfx.cbSize)) {
        snprintf(extra, sizeof(extra), ", cbSize=%u", static_cast<unsigned>(wfx.cbSize));
    }
    snprintf(text, kDescriptionSize, "Aud tag=%u, chan=%u, %uHz, %u bits, %lu bytes/s%s",
             static_cast<unsigned>(wfx.wFormatTag), static_cast<unsigned>(wfx.nChannels),
             static_cast<unsigned>(wfx.nSamplesPerSec), static_cast<unsigned>(wfx.wBitsPerSample),
             static_cast<unsigned long>(wfx.nAvgBytesPerSec), extra);
}

} // namespace

// Two GUIDs have fixed names and take no slot. For the others the result is the braced text form,
// or an empty string when a conversion fails, but never nullptr, so it can go straight into a %s.
const char* GetGuidText(const GUID& guid) {
    if (IsEqualGUID(guid, GUID_NULL)) {
        return "GUID_NULL";
    }
    if (IsEqualGUID(guid, MEDIASUBTYPE_UDPStream)) {
        return "MEDIASUBTYPE_UDPStream";
    }
    char* text = g_guidSlots.Next();
    // The braced form has 38 characters, and the terminator makes 39, the same size as a GUID
    // slot.
    WCHAR wide[39] = {};
    std::string narrow;
    HRESULT hr = StringFromGUID2(guid, wide, 39) != 0 ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = CallAtComBoundary([&] {
            narrow = WideToAnsiOrThrow(wide);
            return S_OK;
        });
    }
    // A length below 39 leaves room for the terminator, which the copy of size() + 1 bytes
    // includes.
    if (SUCCEEDED(hr) && narrow.size() < 39) {
        memcpy(text, narrow.c_str(), narrow.size() + 1);
    } else {
        text[0] = '\0';
    }
    return text;
}

const char* GetMajorTypeName(const GUID& majorType) {
    const char* name = FindName(kMajorTypeNames, majorType);
    return name != nullptr ? name : GetGuidText(majorType);
}

const char* GetFormatTypeName(const GUID& formatType) {
    const char* name = FindName(kFormatTypeNames, formatType);
    return name != nullptr ? name : GetGuidText(formatType);
}

// Subtypes outside the FOURCC form, MEDIASUBTYPE_RGB32 among them, are printed as GUIDs. The small
// numbers 0 to 5 are the BI_ compression values and get names; other codes show number and
// characters, such as "0x32595559 (YUY2)".
const char* GetSubtypeName(const GUID& subtype) {
    if (!IsFourCCSubtype(subtype)) {
        return GetGuidText(subtype);
    }
    switch (subtype.Data1) {
    case 0:
        return "RGB";
    case 1:
        return "RLE8";
    case 2:
        return "RLE4";
    case 3:
        return "BITFIELDS";
    case 4:
        return "JPEG";
    case 5:
        return "PNG";
    default:
        break;
    }
    char* text = g_subtypeSlots.Next();
    // The width of 4 pads a text that a zero byte cut short, so the bracket keeps its size. The
    // longest result is 17 characters, well within the slot.
    snprintf(text, decltype(g_subtypeSlots)::kSize, "0x%08X (%4s)",
             static_cast<unsigned>(subtype.Data1), FourCCCharacters(subtype.Data1).text);
    return text;
}

// The result is never nullptr, and a null type is allowed. Texts longer than the slot are cut at
// 199 characters.
const char* DescribeMediaType(const AM_MEDIA_TYPE* mt) {
    if (mt == nullptr) {
        return "NULL";
    }
    char* text = g_descriptionSlots.Next();
    // The slot may still hold an earlier description, so it is emptied before a helper writes to
    // it.
    text[0] = '\0';
    if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo)) {
        DescribeVideoInfo(text, *mt);
    } else if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2)) {
        DescribeVideoInfo2(text, *mt, false);
    } else if (IsEqualGUID(mt->formattype, FORMAT_MPEG2Video)) {
        DescribeVideoInfo2(text, *mt, true);
    } else if (IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx)) {
        DescribeWaveFormat(text, *mt);
    } else if (IsEqualGUID(mt->majortype, GUID_NULL) && IsEqualGUID(mt->subtype, GUID_NULL) &&
               IsEqualGUID(mt->formattype, GUID_NULL)) {
        return "(NULL)";
    } else {
        // Up to three GUID slots can be in use within this one call, and they must all keep their
        // texts until snprintf has copied them.
        snprintf(text, kDescriptionSize, "Type=%s, Subtype=%s, Format=%s",
                 GetMajorTypeName(mt->majortype), GetSubtypeName(mt->subtype),
                 GetFormatTypeName(mt->formattype));
    }
    return text;
}
