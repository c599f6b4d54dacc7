/*
 * Fixes the bytes that settings, strings and raw blocks take in an IStream, and the answers for
 * streams that end early, deliver little at a time or run full. Settings are written as a two-byte
 * flag followed by an eight-byte double, without names or lengths, so position alone tells the
 * values apart. Settings tests use SaveStream and LoadStream on an owner; string and block tests
 * hold a back end and call Read and Write on it. Expected bytes are spelled out by hand, so a
 * change that saving and loading make alike is still noticed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"
#include "persist/StreamPersistence.h"
#include "support/TestStream.h"

using Microsoft::WRL::ComPtr;

namespace {

// The flag -1 as a 16-bit integer, then 1.0 as a little-endian double, whose bits are
// 0x3FF0000000000000.
const std::vector<BYTE> kEnabledAtRateOne = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};

// A stream back end held for the length of a test, as an archive would hold it.
class CHeldStreamBackEnd {
public:
    // Callers may pass the pointer of a temporary ComPtr, as in StreamWithBytes(...).Get(): the
    // back end takes its own reference on the stream, which keeps it alive after the temporary is
    // gone.
    explicit CHeldStreamBackEnd(IStream* stream) : m_backEnd(new CQKStreamPersistence(stream)) {
        m_backEnd->AddRef();
    }
    ~CHeldStreamBackEnd() { m_backEnd->Release(); }
    IQKPersistence* operator->() const { return m_backEnd; }

private:
    IQKPersistence* m_backEnd;
};

std::vector<BYTE> Concat(std::vector<BYTE> first, const std::vector<BYTE>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The four bytes as they lie in memory, low byte first: Word(3) is 3, 0, 0, 0.
std::vector<BYTE> Word(DWORD value) {
    return BytesOf(&value, sizeof(value));
}

} // namespace

TEST(StreamPersistence, SettingsHaveTheTenByteForm) {
    // The last two bytes hold the sign, the exponent and the top of the fraction: 2.5 is
    // 0x4004000000000000 and ends in 04 40, while 0.5 is 0x3FE0000000000000 and ends in E0 3F.
    const struct {
        VARIANT_BOOL enable;
        double rate;
        std::vector<BYTE> bytes;
    } cases[] = {
        {VARIANT_TRUE, 1.0, kEnabledAtRateOne},
        {VARIANT_TRUE, 2.5, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
        {VARIANT_FALSE, 0.5, {0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
    };
    for (const auto& c : cases) {
        CQKPersistenceImpl persistence;
        CTestSettingsOwner saved(c.enable, c.rate);
        ComPtr<IStream> stream = StreamWithBytes({});
        ASSERT_EQ(persistence.SaveStream(stream.Get(), &saved), S_OK);
        EXPECT_EQ(StreamBytes(stream.Get()), c.bytes) << c.rate;

        CTestSettingsOwner loaded(0, 7.0);
        ASSERT_EQ(persistence.LoadStream(StreamWithBytes(c.bytes).Get(), &loaded), S_OK);
        EXPECT_EQ(loaded.Enable, c.enable);
        EXPECT_EQ(loaded.Rate, c.rate);
    }
}

TEST(StreamPersistence, LoadStoresTheFlagAsRead) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner;
    // A flag of 1, which is neither VARIANT_TRUE nor VARIANT_FALSE, and 0x4024000000000000, which
    // is 10.0. The flag has to arrive as 1 and not be turned into -1.
    const std::vector<BYTE> bytes = {1, 0, 0, 0, 0, 0, 0, 0, 0x24, 0x40};
    ASSERT_EQ(persistence.LoadStream(StreamWithBytes(bytes).Get(), &owner), S_OK);
    EXPECT_EQ(owner.Enable, 1);
    EXPECT_EQ(owner.Rate, 10.0);
}

TEST(StreamPersistence, ShortStreamKeepsTheDefaultsOfTheMissingPart) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 4.0);
    // The stream holds just the flag. An end between two values is no fault: the load answers S_OK
    // and Rate becomes the default 1.0, not the 4.0 the owner had.
    EXPECT_EQ(persistence.LoadStream(StreamWithBytes({0, 0}).Get(), &owner), S_OK);
    EXPECT_EQ(owner.Enable, VARIANT_FALSE);
    EXPECT_EQ(owner.Rate, 1.0);
}

TEST(StreamPersistence, UsesTheStreamFromItsCurrentPosition) {
    CQKPersistenceImpl persistence;
    CTestSettingsOwner owner(VARIANT_TRUE, 1.0);
    const std::vector<BYTE> prefix(24, '0');
    ComPtr<IStream> stream = StreamWithBytes(prefix);
    const LARGE_INTEGER offset = {{24, 0}};
    // Moves past the prefix, so the save has to begin at byte 24 and leave the bytes before it as
    // they are.
    ASSERT_EQ(stream->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(persistence.SaveStream(stream.Get(), &owner), S_OK);
    EXPECT_EQ(StreamBytes(stream.Get()), Concat(prefix, kEnabledAtRateOne));

    CTestSettingsOwner loaded(0, 3.0);
    // The save moved the position behind its ten bytes, so the load has to be set back to where
    // they begin.
    ASSERT_EQ(stream->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(persistence.LoadStream(stream.Get(), &loaded), S_OK);
    EXPECT_EQ(loaded.Enable, VARIANT_TRUE);
    EXPECT_EQ(loaded.Rate, 1.0);
}

TEST(StreamPersistence, BackEndHoldsTheCallersStreamOnlyWhileItLives) {
    ComPtr<IStream> stream = StreamWithBytes({});
    {
        CHeldStreamBackEnd backEnd(stream.Get());
        // Three references: the ComPtr, the back end and this AddRef. It is given back at once so
        // that it does not count in the second check.
        EXPECT_EQ(stream->AddRef(), 3u);
        stream->Release();
    }
    // With the back end gone, the ComPtr and this AddRef remain. A third reference would mean that
    // the back end had leaked or had kept the stream.
    EXPECT_EQ(stream->AddRef(), 2u);
    stream->Release();
}

TEST(StreamPersistence, StringsTravelAsUtf16WithMarkerAndCount) {
    // Four 0xFF bytes mark the UTF-16 form. A four-byte count of characters follows, not of bytes,
    // and then the text without a terminator: "Ab" has the count 2 and four bytes of text.
    const struct {
        const char* text;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"Ab", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'A', 0, 'b', 0}},
    };
    for (const auto& c : cases) {
        ComPtr<IStream> stream = StreamWithBytes({});
        {
            CHeldStreamBackEnd backEnd(stream.Get());
            // The size is 0 for a string written: its length comes from the text itself.
            ASSERT_EQ(backEnd->Write(c.text, 0, "Name", PERSIST_STRING, VT_EMPTY), S_OK);
        }
        EXPECT_EQ(StreamBytes(stream.Get()), c.bytes) << c.text;

        char read[8];
        // With the buffer full of 'x', the empty string compares equal only if the read has stored
        // a terminator.
        memset(read, 'x', sizeof(read));
        CHeldStreamBackEnd backEnd(StreamWithBytes(c.bytes).Get());
        ASSERT_EQ(backEnd->Read(read, sizeof(read), "Name", PERSIST_STRING, VT_EMPTY), S_OK);
        EXPECT_STREQ(read, c.text);
    }
}

TEST(StreamPersistence, ReadsTheByteCountStringForm) {
    char read[4];
    memset(read, 'x', sizeof(read));
    // Without the 0xFF marker, the first four bytes are the length in bytes of a text with one
    // byte per character. Three characters and the terminator just fill the buffer.
    CHeldStreamBackEnd backEnd(StreamWithBytes(Concat(Word(3), {'a', 'b', 'c'})).Get());
    ASSERT_EQ(backEnd->Read(read, sizeof(read), "Name", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(read, "abc");
}

// A stored string is taken only when it and its terminator fit the caller's buffer, and a
// stored length that the stream does not hold is refused; the buffer is untouched either way.
TEST(StreamPersistence, StringThatDoesNotFitOrIsNotThereIsRefused) {
    const std::vector<BYTE> utf16Abc = {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
    // The large counts sit around the range of a signed 32-bit byte length: 0x3FFFFFFF characters
    // are 0x7FFFFFFE bytes, the last that fit, and 0x40000000 would be 0x80000000 bytes. Both have
    // to be refused by the answer E_FAIL, before the caller's buffer is written.
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
        LONG size;
    } cases[] = {
        {"byte count form, no room for the terminator", Concat(Word(3), {'a', 'b', 'c'}), 3},
        {"byte count form, length far beyond the buffer", Concat(Word(0x7FFFFFF0), {'a'}), 3},
        {"utf-16 form, no room for the terminator", utf16Abc, 3},
        {"utf-16 form into no buffer at all", utf16Abc, 0},
        {"utf-16 form, count beyond the stream",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F},
         8},
        {"utf-16 form, count at the limit", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x40}, 8},
        {"byte count form, text beyond the stream", Concat(Word(6), {'a', 'b'}), 8},
        {"utf-16 form, count cut off", {0xFF, 0xFF, 0xFF, 0xFF, 3, 0}, 8},
    };
    for (const auto& c : cases) {
        char area[12];
        memset(area, 'x', sizeof(area));
        CHeldStreamBackEnd backEnd(StreamWithBytes(c.bytes).Get());
        // Reading at area + 2 leaves at least two filler bytes on either side, even with the
        // largest size of 8, so a write outside the buffer shows up too.
        EXPECT_EQ(backEnd->Read(area + 2, c.size, "Name", PERSIST_STRING, VT_EMPTY), E_FAIL)
            << c.what;
        EXPECT_EQ(std::string(area, sizeof(area)), std::string(sizeof(area), 'x')) << c.what;
    }
}

TEST(StreamPersistence, StringReadAtTheEndOfTheStreamKeepsTheTarget) {
    char read[4] = "old";
    CHeldStreamBackEnd backEnd(StreamWithBytes({}).Get());
    // Nothing stored is not an error, so a caller that has put a default into the buffer keeps it.
    // The check accepts any success code.
    EXPECT_TRUE(SUCCEEDED(backEnd->Read(read, sizeof(read), "Name", PERSIST_STRING, VT_EMPTY)));
    EXPECT_STREQ(read, "old");
}

TEST(StreamPersistence, OtherKindsMoveRawBytes) {
    const BYTE block[3] = {1, 2, 3};
    ComPtr<IStream> stream = StreamWithBytes({});
    {
        CHeldStreamBackEnd backEnd(stream.Get());
        ASSERT_EQ(backEnd->Write(block, 3, "Block", PERSIST_BINARY, VT_EMPTY), S_OK);
        // A kind of 9 is written like a block. Neither a length nor a name goes into the stream,
        // so a reader has to know the size.
        ASSERT_EQ(backEnd->Write(block, 2, "Other", static_cast<PersistKind>(9), VT_EMPTY), S_OK);
        // The negative size is refused and adds nothing: the stream ends with the five bytes of
        // the two writes before it.
        EXPECT_EQ(backEnd->Write(block, -1, "Bad", PERSIST_BINARY, VT_EMPTY), E_INVALIDARG);
    }
    EXPECT_EQ(StreamBytes(stream.Get()), std::vector<BYTE>({1, 2, 3, 1, 2}));
}

// A stream may deliver a value in pieces; only a value cut by the stream's end is a fault,
// and nothing of it is stored.
TEST(StreamPersistence, LoadReadsEachValueWholeFromAStreamThatTrickles) {
    // The flag -1 and 0.01, whose bits are 0x3F847AE147AE147B. Its bytes differ from one another,
    // so pieces put together in the wrong order would not compare equal.
    const std::vector<BYTE> saved = {0xFF, 0xFF, 0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F};
    // Where the stream ends decides the answer: between two values the rest get defaults and the
    // load succeeds, but inside a value it is STG_E_READFAULT. A value cut short also shows its
    // default and not the bytes that did arrive.
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
        ULONG bytesPerRead;
        HRESULT result;
        VARIANT_BOOL enable;
        double rate;
    } cases[] = {
        {"one byte per read", saved, 1, S_OK, VARIANT_TRUE, 0.01},
        {"three bytes per read", saved, 3, S_OK, VARIANT_TRUE, 0.01},
        {"ends between the values", {0, 0}, 1, S_OK, 0, 1.0},
        {"ends inside the rate", {0, 0, 0x7B, 0x14, 0xAE}, 2, STG_E_READFAULT, 0, 1.0},
        {"ends inside the flag", {0}, 1, STG_E_READFAULT, VARIANT_TRUE, 1.0},
    };
    CQKPersistenceImpl persistence;
    for (const auto& c : cases) {
        const ComPtr<CTestStream> stream =
            CTestStream::Make(c.bytes, {SIZE_MAX, CTestStream::Mode::Short, c.bytesPerRead});
        CTestSettingsOwner owner(VARIANT_FALSE, 5.0);
        EXPECT_EQ(persistence.LoadStream(stream.Get(), &owner), c.result) << c.what;
        EXPECT_EQ(owner.Enable, c.enable) << c.what;
        EXPECT_EQ(owner.Rate, c.rate) << c.what;
    }
}

TEST(StreamPersistence, SaveThatTheStreamTakesOnlyInPartIsMediumFull) {
    CQKPersistenceImpl persistence;
    // Of the ten bytes needed, the budgets allow none, half of the flag, the flag alone, and all
    // but the last byte. Even a cut between the two values is a failure when saving.
    for (const ULONG budget : {0u, 1u, 2u, 9u}) {
        const ComPtr<CTestStream> stream = CTestStream::Make({}, {budget});
        CTestSettingsOwner owner(VARIANT_TRUE, 2.5);
        EXPECT_EQ(persistence.SaveStream(stream.Get(), &owner), STG_E_MEDIUMFULL) << budget;
    }
    // Room for exactly the ten bytes is enough, so the failures above come from the missing room
    // alone.
    const ComPtr<CTestStream> roomy = CTestStream::Make({}, {10});
    CTestSettingsOwner owner(VARIANT_TRUE, 1.0);
    EXPECT_EQ(persistence.SaveStream(roomy.Get(), &owner), S_OK);
}
