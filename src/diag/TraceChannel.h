#pragma once
#include <windows.h>

#include "platform/CritSec.h"
#include "platform/UniqueHandle.h"

struct TraceWriter;

// The trace file and the number that, with the process id, names the shared block.
constexpr WCHAR kTraceFilePath[] = L"c:\\QORLTrace.txt";
constexpr int kTraceBlockNumber = 322;

// The named shared block through which the modules of one process find their writer. The
// address is pointer-sized so the 64-bit build can publish its writer too.
struct TraceWriterBlock {
    TraceWriter* volatile writer;
    volatile LONG spin; // 1 while a module reads or publishes the address
};

// One module's hold on the shared writer.
struct TraceChannel {
    CCritSec lock{"TraceChannel.cpp: TraceChannel.lock"}; // serialises acquiring and closing
    CUniqueFileMapping mapping; // open while the writer is held, so the block lives on
    TraceWriter* volatile writer = nullptr;
    volatile LONG closed = 0; // set at unload; no writer is acquired afterwards
};

// The name of the shared block: process id, number and path, backslashes made slashes.
// Returns false when it does not fit.
bool FormatTraceBlockName(const WCHAR* path, int number, char* out, size_t outSize);

// The writer of this process for path, created on first use; null when it cannot be had.
TraceWriter* AcquireTraceWriter(TraceChannel& channel, const WCHAR* path, int number);
// Gives the channel's writer back; the last module to do so frees it.
void CloseTraceChannel(TraceChannel& channel);

// This module's channel.
TraceChannel& GetModuleTraceChannel();
// For DllCanUnloadNow: writes and releases the shared writer; the next file line acquires
// it again.
void CloseModuleTraceChannel();
// For module unload: as CloseModuleTraceChannel, and no file line is written afterwards.
void ShutdownModuleTrace();
