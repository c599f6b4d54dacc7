/*
 * Measures the threads, handles and private memory of the running process through a thread
 * snapshot, a burst of duplicated handles and a walk over the address regions. The three functions
 * share no state, so a caller can compare values taken before and after some work.
 */
#include "lifecycle/ProcessProbes.h"

#include <tlhelp32.h>

#include <vector>

long CountThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    long count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot lists the threads of the whole system, so those of other processes are
        // filtered out here.
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

long ProbeHandles() {
    constexpr int kProbes = 2048;
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> probes;
    probes.reserve(kProbes);
    ULONG_PTR highest = 0;
    for (int i = 0; i < kProbes; ++i) {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            break;
        }
        // The copies stay open until the loop ends; closing one early would hand its slot to the
        // next. With a highest value of 9000 and 2048 probes, 2250 - 2048 = 202 slots are in use,
        // the event's included.
        probes.push_back(copy);
        highest = std::max(highest, reinterpret_cast<ULONG_PTR>(copy));
    }
    for (HANDLE probe : probes) {
        CloseHandle(probe);
    }
    CloseHandle(event);
    // Handle values step by 4; the probes fill every free slot up to the highest one.
    return static_cast<long>(highest / 4) - static_cast<long>(probes.size());
}

long long ProbeCommittedBytes() {
    long long bytes = 0;
    MEMORY_BASIC_INFORMATION info = {};
    const BYTE* address = nullptr;
    while (VirtualQuery(address, &info, sizeof(info)) == sizeof(info)) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) {
            bytes += static_cast<long long>(info.RegionSize);
        }
        const BYTE* next = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
        // Ends the walk if the address wraps instead of advancing.
        if (next <= address) {
            break;
        }
        address = next;
    }
    return bytes;
}
