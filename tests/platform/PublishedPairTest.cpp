#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/PublishedPair.h"

namespace {

// Values whose 32-bit halves differ in every way a pair of words can: signs, the
// ends of the range, a carry between the halves.
TEST(PublishedPair, ReadsBackWhatWasPublished) {
    const struct {
        int64_t first;
        int64_t second;
    } cases[] = {{0, 0},
                 {1, -1},
                 {0xFFFFFFFF, 0x100000000},
                 {-0x100000000LL, -0xFFFFFFFFLL},
                 {INT64_MAX, INT64_MIN},
                 {INT64_MIN, INT64_MAX},
                 {0x123456789ABCDEF0, -0x0FEDCBA987654321}};
    CPublishedPair pair;
    EXPECT_EQ(pair.Read().first, 0);
    EXPECT_EQ(pair.Read().second, 0);
    for (const auto& c : cases) {
        pair.Publish(c.first, c.second);
        const CPublishedPair::Values read = pair.Read();
        EXPECT_EQ(read.first, c.first) << c.first;
        EXPECT_EQ(read.second, c.second) << c.second;
        EXPECT_EQ(pair.WrittenFirst(), c.first) << c.first;
        EXPECT_EQ(pair.WrittenSecond(), c.second) << c.second;
    }
}

// The value a writer publishes for step n: every 32-bit word changes between steps,
// so a read that mixes words of two writes cannot pass for one.
int64_t FirstOfStep(uint32_t n) {
    return static_cast<int64_t>((uint64_t{n} << 32) | n);
}

// One writer, several readers: every read is a pair one Publish wrote (never words
// of two), and a reader never sees an older pair after a newer one.
TEST(PublishedPair, ReadersSeeWholePairsInOrder) {
    constexpr uint32_t kWrites = 2000000;
    constexpr int kReaders = 3;
    CPublishedPair pair;
    pair.Publish(FirstOfStep(0), ~FirstOfStep(0));
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> faults{0};
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            int64_t previous = 0;
            while (!done.load(std::memory_order_acquire)) {
                const CPublishedPair::Values read = pair.Read();
                const auto low = static_cast<uint32_t>(static_cast<uint64_t>(read.first));
                if (read.first != FirstOfStep(low) || read.second != ~read.first ||
                    read.first < previous) {
                    faults.fetch_add(1);
                    return;
                }
                previous = read.first;
            }
        });
    }
    for (uint32_t n = 1; n <= kWrites; ++n) {
        pair.Publish(FirstOfStep(n), ~FirstOfStep(n));
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(pair.Read().first, FirstOfStep(kWrites));
}

} // namespace
