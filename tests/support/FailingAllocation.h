#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>

// A test switch for the program's global operator new: while a scope is armed on a thread,
// the first `allowed` allocations of that thread succeed and every later one throws
// std::bad_alloc, as when memory runs out in the middle of a call.
class FailingAllocationScope {
public:
    explicit FailingAllocationScope(size_t allowed);
    ~FailingAllocationScope();
    FailingAllocationScope(const FailingAllocationScope&) = delete;
    FailingAllocationScope& operator=(const FailingAllocationScope&) = delete;

    // Whether an allocation was refused while armed.
    bool Refused() const;
};

// Runs the call with the first 0, 1, 2, ... allocations of the thread allowed until it gets
// through without a refused allocation; each earlier run must answer E_OUTOFMEMORY or S_OK,
// and none may let an exception out. Reports through GoogleTest.
void ExpectOutOfMemoryAtEveryAllocation(const char* name, const std::function<HRESULT()>& call);
