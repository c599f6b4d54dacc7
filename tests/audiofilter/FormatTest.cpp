/*
 * Checks which audio types the filter takes, at two levels: the format reader called directly, and
 * a real connection in a filter graph. Two tables of named shapes drive this, one that must pass
 * and one that must be refused, and each row goes through both levels. The connection tests
 * rebuild the fixture for each row, so no pin state carries over. Separate tests check the fields
 * the reader fills and the sub-format GUIDs it knows.
 */
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>

#include "AudioTempoGraph.h"
#include "media/AudioFormat.h"

using Microsoft::WRL::ComPtr;

namespace {

// KSDATAFORMAT_SUBTYPE_PCM and KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, as the kernel-streaming
// headers write them.
const GUID kKsSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kKsSubtypeIeeeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

const DWORD kSurround51 = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
                          SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;

struct FormatCase {
    const char* name;
    AudioTypeShape shape;
};

// Works on a copy, so a table row can alter a shape inline; `change` is a plain function pointer,
// which only lambdas without captures convert to.
AudioTypeShape With(AudioTypeShape shape, void (*change)(AudioTypeShape&)) {
    change(shape);
    return shape;
}

// Includes the edges that must still pass: 8,000 and 192,000 Hz, one and eight channels. A PCM
// block without its 2 cbSize bytes is 16 bytes long, which is enough.
const FormatCase kAccepted[] = {
    {"PCM 8-bit mono 8 kHz", PcmSpec(8, 1, 8000)},
    {"PCM 16-bit stereo 44.1 kHz", PcmSpec(16, 2, 44100)},
    {"PCM 24-bit stereo 96 kHz", PcmSpec(24, 2, 96000)},
    {"PCM 32-bit six channels", PcmSpec(32, 6, 48000)},
    {"float stereo 48 kHz", FloatSpec(2, 48000)},
    {"float eight channels 192 kHz", FloatSpec(8, 192000)},
    {"PCM block without cbSize",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.missingBytes = 2; })},
    {"extensible PCM 16-bit 5.1", Extensible(PcmSpec(16, 6, 48000), kSurround51)},
    {"extensible float stereo", Extensible(FloatSpec(2, 48000), 3)},
    {"extensible 24 valid bits in 32",
     With(Extensible(PcmSpec(32, 2, 48000), 3), [](AudioTypeShape& s) { s.validBits = 24; })},
    {"extensible without a channel mask", Extensible(PcmSpec(16, 3, 22050), 0)},
};

// Several rows sit just past a limit: nine channels, 7,999 Hz, 192,001 Hz. The rows with
// `missingBytes` leave these sizes: 0 for no block; 18 - 3 = 15; 18 - 2 = 16, enough for PCM but
// not for float; 40 - 1 = 39; and 40 - 22 = 18, a plain block that still carries the extensible
// tag.
const FormatCase kRefused[] = {
    {"video major type",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.major = MEDIATYPE_Video; })},
    {"video format block",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.formatType = FORMAT_VideoInfo; })},
    {"compressed (MPEG audio)", With(PcmSpec(16, 2, 48000),
                                     [](AudioTypeShape& s) {
                                         // Tag and subtype change together here, so the two agree
                                         // on compressed audio; the next row changes the tag alone
                                         // to test a mismatch.
                                         s.tag = WAVE_FORMAT_MPEG;
                                         s.subtype = MEDIASUBTYPE_MPEG1AudioPayload;
                                     })},
    {"compressed tag under the PCM subtype",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.tag = WAVE_FORMAT_MPEGLAYER3; })},
    {"float subtype on a PCM block",
     With(PcmSpec(32, 2, 48000), [](AudioTypeShape& s) { s.subtype = MEDIASUBTYPE_IEEE_FLOAT; })},
    {"zero channels", PcmSpec(16, 0, 48000)},
    {"nine channels", PcmSpec(16, 9, 48000)},
    {"7,999 Hz", PcmSpec(16, 2, 7999)},
    {"192,001 Hz", PcmSpec(16, 2, 192001)},
    {"12-bit PCM", PcmSpec(12, 2, 48000)},
    {"64-bit float", With(FloatSpec(2, 48000), [](AudioTypeShape& s) { s.bitsPerSample = 64; })},
    {"16-bit float", With(FloatSpec(2, 48000), [](AudioTypeShape& s) { s.bitsPerSample = 16; })},
    {"block align too small",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.blockAlign = 2; })},
    {"block align too large",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.blockAlign = 8; })},
    {"no format block",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.missingBytes = 100; })},
    {"PCM block of 15 bytes",
     With(PcmSpec(16, 2, 48000), [](AudioTypeShape& s) { s.missingBytes = 3; })},
    {"float block without cbSize",
     With(FloatSpec(2, 48000), [](AudioTypeShape& s) { s.missingBytes = 2; })},
    {"extensible block one byte short",
     With(Extensible(PcmSpec(16, 2, 48000), 3), [](AudioTypeShape& s) { s.missingBytes = 1; })},
    {"extensible tag on a plain block",
     With(Extensible(PcmSpec(16, 2, 48000), 3), [](AudioTypeShape& s) { s.missingBytes = 22; })},
    {"extensible compressed sub-format",
     With(Extensible(PcmSpec(16, 2, 48000), 3),
          [](AudioTypeShape& s) { s.subFormat = MEDIASUBTYPE_DOLBY_AC3; })},
    {"extensible float sub-format under the PCM subtype",
     With(Extensible(FloatSpec(2, 48000), 3),
          [](AudioTypeShape& s) { s.subtype = MEDIASUBTYPE_PCM; })},
    {"extensible valid bits above the container",
     With(Extensible(PcmSpec(16, 2, 48000), 3), [](AudioTypeShape& s) { s.validBits = 20; })},
};

// The source offers `type` to the filter, which connects on to the sink with it.
class FormatGraph : public AudioTempoGraph {
protected:
    void Offer(const CMediaType& type) {
        m_source->AddMediaType(type);
        ASSERT_NO_FATAL_FAILURE(AddFilters(m_filter.Get(), L"Tempo"));
    }
    HRESULT ConnectInput(const CMediaType& type) {
        // The pin holders are temporaries that live until the call returns, which keeps the raw
        // pointers from Get() valid.
        return m_graph->ConnectDirect(FirstPin(m_sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                      FirstPin(m_filter.Get(), PINDIR_INPUT).Get(), &type);
    }
};

TEST(AudioFormatTest, ReadsWhatTheBlockSays) {
    AudioFormat format;
    ASSERT_EQ(S_OK, ReadAudioFormat(MakeAudioType(PcmSpec(24, 6, 96000)), &format));
    EXPECT_EQ(AudioSampleKind::Pcm, format.kind);
    EXPECT_EQ(6, format.channels);
    EXPECT_EQ(96000u, format.samplesPerSecond);
    EXPECT_EQ(24, format.bitsPerSample);
    // 6 channels of 3 bytes each.
    EXPECT_EQ(18, format.blockAlign);
    ASSERT_EQ(S_OK, ReadAudioFormat(MakeAudioType(Extensible(FloatSpec(2, 44100), 3)), &format));
    EXPECT_EQ(AudioSampleKind::Float, format.kind);
    EXPECT_EQ(32, format.bitsPerSample);
}

// The extensible sub-formats are the kernel-streaming GUIDs.
TEST(AudioFormatTest, ExtensibleSubFormatsAreTheKernelStreamingOnes) {
    AudioFormat format;
    AudioTypeShape pcm = Extensible(PcmSpec(16, 2, 48000), 3);
    pcm.subFormat = kKsSubtypePcm;
    EXPECT_EQ(S_OK, ReadAudioFormat(MakeAudioType(pcm), &format));
    AudioTypeShape ieee = Extensible(FloatSpec(2, 48000), 3);
    ieee.subFormat = kKsSubtypeIeeeFloat;
    EXPECT_EQ(S_OK, ReadAudioFormat(MakeAudioType(ieee), &format));
}

TEST_F(FormatGraph, AcceptedFormatsConnectAndPassUnchanged) {
    for (const FormatCase& c : kAccepted) {
        SCOPED_TRACE(c.name);
        const CMediaType type = MakeAudioType(c.shape);
        AudioFormat format;
        EXPECT_EQ(S_OK, ReadAudioFormat(type, &format));
        // gtest has already run SetUp once for this test, so the loop takes that fixture down and
        // builds another for each row; gtest's own TearDown then handles the last one.
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(Offer(type));
        ASSERT_EQ(S_OK, ConnectInput(type));
        ASSERT_EQ(S_OK, ConnectToSink(m_filter.Get()));
        AM_MEDIA_TYPE output{};
        ASSERT_EQ(S_OK, FirstPin(m_filter.Get(), PINDIR_OUTPUT)->ConnectionMediaType(&output));
        // The wrapper makes its own copy of `output`, so the format block that ConnectionMediaType
        // allocated still has to be freed below. The comparison covers the format bytes, so a
        // rewritten header would show.
        EXPECT_TRUE(CMediaType(output) == type);
        FreeMediaType(output);
    }
}

TEST_F(FormatGraph, RefusedFormatsAreNotAccepted) {
    for (const FormatCase& c : kRefused) {
        SCOPED_TRACE(c.name);
        const CMediaType type = MakeAudioType(c.shape);
        AudioFormat format;
        EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, ReadAudioFormat(type, &format));
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(Offer(type));
        EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, ConnectInput(type));
        // Asking the pin directly must give the same answer as connecting. QueryAccept says no
        // with S_FALSE, which is a success code, so the exact value is compared instead of testing
        // for failure.
        EXPECT_EQ(S_FALSE, FirstPin(m_filter.Get(), PINDIR_INPUT)->QueryAccept(&type));
    }
}

} // namespace
