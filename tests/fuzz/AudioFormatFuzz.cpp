/*
 * Generates audio media types from seeded random numbers and feeds each one both to
 * ReadAudioFormat and to the input pin of a CAudioTempo filter. The two must agree on whether the
 * type is accepted, and an accepted type is then checked against limits that the test reads from
 * the raw bytes itself. Each format block lies in a GuardedBlock, so a read past its end faults
 * instead of passing unnoticed. One filter instance serves all cases, while the random generator
 * is new for each.
 */
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "audiofilter/AudioTempo.h"
#include "media/AudioFormat.h"
#include "support/GuardedTaskMemory.h"
#include "support/TestGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

// A generated audio type whose format block ends at a guard page: mostly plausible wave
// headers with a few fields out of bounds, sizes around the two header lengths.
class FuzzAudioType {
public:
    explicit FuzzAudioType(FuzzRandom& random);
    const AM_MEDIA_TYPE* Get() const { return &m_type; }

private:
    // pbFormat points into m_block, which owns the bytes; the pointer is valid only as long as
    // this object lives and must not be released with FreeMediaType.
    AM_MEDIA_TYPE m_type = {};
    std::unique_ptr<GuardedBlock> m_block;
};

// The list must not be empty. A value listed twice is twice as likely to be drawn.
template <typename T> T PickOf(FuzzRandom& random, std::initializer_list<T> values) {
    return *(values.begin() + random.Below(static_cast<uint32_t>(values.size())));
}

GUID PickGuid(FuzzRandom& random, std::initializer_list<const GUID*> known) {
    if (random.OneIn(8)) {
        GUID guid;
        const std::vector<BYTE> bytes = random.Bytes(sizeof(guid));
        std::memcpy(&guid, bytes.data(), sizeof(guid));
        return guid;
    }
    return **(known.begin() + random.Below(static_cast<uint32_t>(known.size())));
}

void Put(std::vector<BYTE>& block, size_t offset, const void* value, size_t size) {
    // A field that does not fit completely is dropped, not cut. In a 17-byte block the bit depth
    // at 14 is written, but the two bytes at 16 would end at 18, so byte 16 keeps its random
    // value.
    if (offset + size <= block.size()) {
        std::memcpy(&block[offset], value, size);
    }
}

FuzzAudioType::FuzzAudioType(FuzzRandom& random) {
    m_type.majortype = random.OneIn(6) ? MEDIATYPE_Video : MEDIATYPE_Audio;
    m_type.subtype = PickGuid(random, {&MEDIASUBTYPE_PCM, &MEDIASUBTYPE_IEEE_FLOAT});
    m_type.formattype = random.OneIn(6) ? FORMAT_None : FORMAT_WaveFormatEx;
    // The exact header lengths, 18 and 40, stand three times each among the 15 entries, so
    // complete headers come up more often than each of the odd sizes beside them.
    const ULONG sizes[] = {0, 1, 15, 16, 17, 18, 18, 18, 19, 39, 40, 40, 40, 41, 64};
    ULONG size = sizes[random.Below(sizeof(sizes) / sizeof(sizes[0]))];
    if (random.OneIn(6)) {
        size = random.Below(256);
    }
    std::vector<BYTE> block = random.Bytes(size);
    if (!random.OneIn(5)) {
        const bool isFloat = m_type.subtype == MEDIASUBTYPE_IEEE_FLOAT;
        const WORD plainTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        const WORD tag = random.OneIn(3)
                             ? PickOf<WORD>(random, {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT,
                                                     WAVE_FORMAT_MPEG, 0})
                             : PickOf<WORD>(random, {plainTag, WAVE_FORMAT_EXTENSIBLE});
        // Mostly 0 to 9 channels, which puts one value on either side of the 1 to 8 that
        // ExpectPlayable allows; the rates below flank 8000 and 192000 in the same way.
        const WORD channels = random.OneIn(6) ? static_cast<WORD>(random.Below(65536))
                                              : static_cast<WORD>(random.Below(10));
        const DWORD rate = random.OneIn(4)
                               ? static_cast<DWORD>(random.Next())
                               : PickOf<DWORD>(random, {7999, 8000, 44100, 48000, 192000, 192001});
        const WORD bits = random.OneIn(3) ? PickOf<WORD>(random, {0, 8, 12, 16, 24, 64, 65535})
                          : isFloat       ? WORD{32}
                                          : PickOf<WORD>(random, {8, 16, 24, 32});
        // Normally the consistent frame size: 2 channels of 16 bits give 4. The division drops odd
        // bits, so 12 bits count as one byte, and the cast keeps only the low 16 bits of a large
        // product.
        const WORD align = random.OneIn(6) ? static_cast<WORD>(random.Below(65536))
                                           : static_cast<WORD>(channels * (bits / 8));
        // 22 is what WAVEFORMATEXTENSIBLE adds to WAVEFORMATEX, 40 - 18 bytes.
        const WORD extra = tag == WAVE_FORMAT_EXTENSIBLE && !random.OneIn(3)
                               ? WORD{22}
                               : PickOf<WORD>(random, {0, 21, 22, 23, 65535});
        const WORD validBits = PickOf<WORD>(random, {0, 1, 16, 24, 32, 33});
        const GUID subFormat = random.OneIn(3)
                                   ? PickGuid(random, {&MEDIASUBTYPE_PCM, &MEDIASUBTYPE_IEEE_FLOAT})
                                   : m_type.subtype;
        // The offsets follow WAVEFORMATEXTENSIBLE. The byte rate at 8 and the channel mask at 20
        // are not written and stay random.
        Put(block, 0, &tag, sizeof(tag));
        Put(block, 2, &channels, sizeof(channels));
        Put(block, 4, &rate, sizeof(rate));
        Put(block, 12, &align, sizeof(align));
        Put(block, 14, &bits, sizeof(bits));
        Put(block, 16, &extra, sizeof(extra));
        Put(block, 18, &validBits, sizeof(validBits));
        Put(block, 24, &subFormat, sizeof(subFormat));
    }
    m_block = std::make_unique<GuardedBlock>(block.size());
    if (!block.empty()) {
        std::memcpy(m_block->Data(), block.data(), block.size());
    }
    m_type.cbFormat = static_cast<ULONG>(block.size());
    // Even an empty block points at the guard page.
    m_type.pbFormat = m_block->Data();
}

// What an accepted type must be, read again independently of the reader.
void ExpectPlayable(const AM_MEDIA_TYPE& type, const AudioFormat& format) {
    EXPECT_EQ(MEDIATYPE_Audio, type.majortype);
    EXPECT_EQ(FORMAT_WaveFormatEx, type.formattype);
    // This has to be an ASSERT: it leaves the function before the copy below could read past a
    // shorter block.
    ASSERT_GE(type.cbFormat, 16u);
    WAVEFORMATEX header{};
    // Copied rather than cast, because a block that ends at a page boundary need not start
    // aligned. The 16 bytes reach through wBitsPerSample.
    std::memcpy(&header, type.pbFormat, 16);
    EXPECT_EQ(format.channels, header.nChannels);
    EXPECT_GE(header.nChannels, 1);
    EXPECT_LE(header.nChannels, 8);
    EXPECT_GE(header.nSamplesPerSec, 8000u);
    EXPECT_LE(header.nSamplesPerSec, 192000u);
    EXPECT_EQ(header.nBlockAlign, header.nChannels * (header.wBitsPerSample / 8));
    if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        EXPECT_GE(type.cbFormat, static_cast<ULONG>(sizeof(WAVEFORMATEXTENSIBLE)));
    }
}

// GoogleTest skips DISABLED_ tests by default; ReaderFuzz selects this one by its full name for a
// child process.
TEST(FuzzTarget, DISABLED_AudioFormats) {
    InstallCrashReport();
    HRESULT hr = S_OK;
    CUnknown* object = CAudioTempo::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, object);
    ComPtr<IBaseFilter> filter;
    // A new base class object has no references yet; this query takes the first, and the ComPtr
    // gives it back.
    ASSERT_HRESULT_SUCCEEDED(object->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter)));
    ComPtr<IPin> input = FirstPin(filter.Get(), PINDIR_INPUT);
    ASSERT_TRUE(input);
    const int cases = FuzzCases(20000);
    int refused = 0;
    for (int i = 0; i < cases; ++i) {
        const uint64_t seed = FuzzSeed(12, i);
        FuzzCaseScope scope("audio format", seed);
        FuzzRandom random(seed);
        FuzzAudioType type(random);
        AudioFormat format;
        const HRESULT read = ReadAudioFormat(*type.Get(), &format);
        EXPECT_TRUE(read == S_OK || read == VFW_E_TYPE_NOT_ACCEPTED);
        // S_FALSE is a success code too, so the answers are compared by exact value and not with
        // SUCCEEDED.
        EXPECT_EQ(read == S_OK ? S_OK : S_FALSE, input->QueryAccept(type.Get()));
        if (read == S_OK) {
            ExpectPlayable(*type.Get(), format);
        } else {
            ++refused;
        }
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    ReportCases("audio formats", cases, refused);
}

} // namespace
