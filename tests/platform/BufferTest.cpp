/*
 * Checks the growable byte buffers through their public calls, following length, capacity and the
 * data pointer separately, since each can change without the others. Growth is exact, a refused
 * call leaves contents and storage as they were, and Reset drops only the length while Free also
 * drops the storage. The heap variant adds Swap, which hands storage over between buffers of the
 * same allocator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/BaseBuffer.h"

namespace {

// Takes the stored length, not a terminator, as the end, so zero bytes inside the buffer count
// too.
std::string Contents(const CBaseBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                       static_cast<size_t>(buffer.GetLength()));
}

} // namespace

TEST(Buffer, AppendGrowsToExactlyWhatIsNeeded) {
    CBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.Append("0123456789", 10), S_OK);
    EXPECT_EQ(buffer.GetLength(), 10);
    EXPECT_EQ(buffer.GetCapacity(), 10);
    EXPECT_EQ(buffer.Append("ab", 2), S_OK);
    EXPECT_EQ(buffer.GetCapacity(), 12);
    EXPECT_EQ(Contents(buffer), "0123456789ab");
}

TEST(Buffer, AppendRefusesBadCounts) {
    CBuffer buffer;
    EXPECT_EQ(buffer.Append("x", -1), E_INVALIDARG);
    EXPECT_EQ(buffer.Append(nullptr, 1), E_POINTER);
    // A null source is accepted when the count is zero, and nothing is allocated for it.
    EXPECT_EQ(buffer.Append(nullptr, 0), S_OK);
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(Buffer, ReserveMoreAndResetKeepStorage) {
    CBuffer buffer;
    EXPECT_EQ(buffer.ReserveMore(-1), E_INVALIDARG);
    ASSERT_EQ(buffer.Append("abc", 3), S_OK);
    // ReserveMore counts from the length, 3 + 5 = 8, while Reserve below takes a total.
    EXPECT_EQ(buffer.ReserveMore(5), S_OK);
    EXPECT_EQ(buffer.GetCapacity(), 8);
    EXPECT_TRUE(buffer.Reserve(4)); // already enough: unchanged
    EXPECT_EQ(buffer.GetCapacity(), 8);
    BYTE* storage = buffer.GetData();
    buffer.Reset();
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetData(), storage);
    buffer.Free();
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0);
}

TEST(Buffer, ReserveMoreBeyondTheLengthRangeFailsAndKeepsContents) {
    CBuffer buffer;
    ASSERT_EQ(buffer.Append("abc", 3), S_OK);
    // 3 + 0x7FFFFFFF does not fit a signed 32-bit length.
    EXPECT_EQ(buffer.ReserveMore(0x7FFFFFFF), E_OUTOFMEMORY);
    // The literal holds two bytes, so the count must be refused before anything is copied.
    EXPECT_EQ(buffer.Append("x", 0x7FFFFFFF), E_OUTOFMEMORY);
    EXPECT_EQ(buffer.GetCapacity(), 3);
    EXPECT_EQ(Contents(buffer), "abc");
}

TEST(Buffer, FormatCountsTheTerminator) {
    CBuffer buffer;
    ASSERT_EQ(buffer.Format("%08X", 255), S_OK);
    // Eight hex digits plus the terminating zero make 9.
    EXPECT_EQ(buffer.GetLength(), 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetData()), "000000FF");
    // A shorter text replaces the contents and keeps the larger storage.
    ASSERT_EQ(buffer.Format("%s", "ab"), S_OK);
    EXPECT_EQ(buffer.GetLength(), 3);
    EXPECT_EQ(buffer.GetCapacity(), 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetData()), "ab");
    EXPECT_EQ(buffer.Format(nullptr), E_POINTER);
}

TEST(HeapBuffer, SwapTakesPendingBytesAndLeavesAnEmptyBuffer) {
    std::unique_ptr<CHeapBuffer> pending(new (std::nothrow) CHeapBuffer);
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(pending->Append("line one\n", 9), S_OK);
    CHeapBuffer taken;
    // The target starts empty, so the exchange leaves the source with no storage.
    EXPECT_EQ(pending->Swap(&taken), S_OK);
    EXPECT_EQ(Contents(taken), "line one\n");
    EXPECT_EQ(pending->GetLength(), 0);
    EXPECT_EQ(pending->GetData(), nullptr);
    EXPECT_EQ(pending->Swap(nullptr), E_POINTER);
    // The heap storage really came from the process heap.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, taken.GetData()));
}

TEST(HeapBuffer, SwapRefusesStorageOfAnotherAllocator) {
    CHeapBuffer heap;
    CBuffer crt;
    ASSERT_EQ(crt.Append("x", 1), S_OK);
    // Exchanged storage would later be released by the wrong allocator, so both sides must stay
    // unchanged.
    EXPECT_EQ(heap.Swap(&crt), E_INVALIDARG);
    EXPECT_EQ(crt.GetLength(), 1);
    EXPECT_EQ(heap.GetData(), nullptr);
}
