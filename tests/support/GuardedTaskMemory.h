#pragma once
#include <windows.h>

#include <cstddef>

// A block of `size` bytes that ends exactly where a PAGE_NOACCESS page begins, so touching
// even one byte past its end faults.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t size);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    BYTE* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    void* m_pages = nullptr;
    BYTE* m_data = nullptr;
    size_t m_size = 0;
};

// While an object of this class lives, every COM task allocation made on its thread
// (CoTaskMemAlloc, as the module's media type copies use) ends at a guard page. It works
// through the platform's malloc spy, so the module's code runs unchanged; frees and size
// queries of such blocks, from any thread, go to the right place.
class GuardedTaskMemoryScope {
public:
    GuardedTaskMemoryScope();
    ~GuardedTaskMemoryScope();
    GuardedTaskMemoryScope(const GuardedTaskMemoryScope&) = delete;
    GuardedTaskMemoryScope& operator=(const GuardedTaskMemoryScope&) = delete;

    // False when the platform refused the spy.
    bool Active() const { return m_active; }
    // Task allocations that were given a guard page so far, in any scope.
    static long GuardedAllocations();

private:
    bool m_active = false;
};
