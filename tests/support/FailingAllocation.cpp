/*
 * Replaces the global operator new and delete so that a test can make allocations fail from a
 * chosen point on. The scope sets thread-local switches that operator new consults, and the driver
 * function repeats a call with a growing allowance until nothing is refused.
 */
#include "support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Thread-local, so other threads go on allocating while one is armed.
thread_local bool t_armed = false;
thread_local size_t t_allowed = 0;
thread_local bool t_refused = false;

constexpr size_t kMostAllocations = 5000;

} // namespace

FailingAllocationScope::FailingAllocationScope(size_t allowed) {
    t_allowed = allowed;
    t_refused = false;
    t_armed = true;
}

FailingAllocationScope::~FailingAllocationScope() {
    t_armed = false;
}

bool FailingAllocationScope::Refused() const {
    return t_refused;
}

// The replacements every other form of new and delete of the library ends in.
void* operator new(size_t size) {
    if (t_armed) {
        // With 2 allowed, two requests count down to 0 and the third throws. The count then stays
        // at 0, so later ones fail too until the scope ends.
        if (t_allowed == 0) {
            t_refused = true;
            throw std::bad_alloc();
        }
        --t_allowed;
    }
    // malloc(0) may return null, which would be mistaken for exhausted memory.
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

void ExpectOutOfMemoryAtEveryAllocation(const char* name, const std::function<HRESULT()>& call) {
    SCOPED_TRACE(name);
    size_t refusedRuns = 0;
    for (size_t allowed = 0; allowed < kMostAllocations; ++allowed) {
        HRESULT hr = E_FAIL;
        bool refused = false;
        {
            // The scope closes before the checks below, because GoogleTest allocates when it
            // records a failure.
            FailingAllocationScope scope(allowed);
            hr = call();
            refused = scope.Refused();
        }
        if (!refused) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_GT(refusedRuns, 0u) << "the call allocates nothing";
            return;
        }
        ++refusedRuns;
        if (hr != S_OK && hr != E_OUTOFMEMORY) {
            ADD_FAILURE() << "with " << allowed << " allocations: 0x" << std::hex << hr;
            return;
        }
    }
    ADD_FAILURE() << "more than " << kMostAllocations << " allocations";
}
