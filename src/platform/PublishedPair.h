#pragma once
#include <atomic>
#include <cstdint>

// Two 64-bit values that one thread writes and any thread reads whole, without a
// lock: a sequence counter, odd while a write is under way, tells a reader to read
// again. The values are kept as 32-bit words (first low, high, second low, high):
// a 64-bit atomic on a 32-bit target would move each value through memory into an
// SSE2 register.
class CPublishedPair {
public:
    struct Values {
        int64_t first;
        int64_t second;
    };

    // The writer's side; one thread at a time.
    void Publish(int64_t first, int64_t second) {
        const unsigned sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_words[0].store(LowWord(first), std::memory_order_relaxed);
        m_words[1].store(HighWord(first), std::memory_order_relaxed);
        m_words[2].store(LowWord(second), std::memory_order_relaxed);
        m_words[3].store(HighWord(second), std::memory_order_relaxed);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // The values as the writer last published them, for the writer's own thread:
    // no sequence counter needed.
    int64_t WrittenFirst() const { return WordsAt(0); }
    int64_t WrittenSecond() const { return WordsAt(2); }

    // Any thread: a pair that one Publish wrote, never halves of two.
    Values Read() const {
        for (;;) {
            const unsigned before = m_sequence.load(std::memory_order_acquire);
            uint32_t words[4];
            for (int i = 0; i < 4; ++i) {
                words[i] = m_words[i].load(std::memory_order_relaxed);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1u) == 0 && m_sequence.load(std::memory_order_relaxed) == before) {
                return {FromWords(words[0], words[1]), FromWords(words[2], words[3])};
            }
        }
    }

private:
    static uint32_t LowWord(int64_t value) {
        return static_cast<uint32_t>(static_cast<uint64_t>(value));
    }

    static uint32_t HighWord(int64_t value) {
        return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    }

    static int64_t FromWords(uint32_t low, uint32_t high) {
        return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    }

    int64_t WordsAt(int index) const {
        return FromWords(m_words[index].load(std::memory_order_relaxed),
                         m_words[index + 1].load(std::memory_order_relaxed));
    }

    std::atomic<unsigned> m_sequence{0};
    std::atomic<uint32_t> m_words[4] = {{0}, {0}, {0}, {0}};
};
