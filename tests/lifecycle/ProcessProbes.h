#pragma once
#include <windows.h>

// Process counts measured by probing, where the platform's own counters answer 0.

// Threads of this process (a tool-help snapshot).
long CountThreads();
// Handle slots in use: fills the free slots with fresh handles and reads the highest value,
// so the answer moves by one for each handle the process keeps open.
long ProbeHandles();
// Committed private memory of the process, in bytes (a walk of the address space).
long long ProbeCommittedBytes();
