/*
 * Modules of one process share a single trace writer through a named memory block that holds its
 * address and a spin count. Acquiring maps the block, finds or creates the writer under the spin
 * and keeps its address in the channel, so later calls return it without a lock. Closing takes the
 * channel lock, gives the reference back and clears the published address once no reference
 * remains.
 */
#include "diag/TraceChannel.h"

#include <cstring>
#include <string>
#include <utility>

#include "diag/TraceWriter.h"
#include "platform/BaseBuffer.h"
#include "platform/ComBoundary.h"
#include "platform/TextConversion.h"

namespace {

constexpr DWORD kSpinPollMs = 10;
constexpr DWORD kCloseSpinWaitMs = 1000;

TraceChannel g_moduleChannel;

// The caller that raises the count from 0 to 1 owns the spin; a second caller sees 2, takes its
// own increment back and leaves the owner's 1.
bool TryTakeSpin(TraceWriterBlock* block) {
    if (InterlockedIncrement(&block->spin) == 1) {
        return true;
    }
    InterlockedDecrement(&block->spin);
    return false;
}

void TakeSpin(TraceWriterBlock* block) {
    while (!TryTakeSpin(block)) {
        Sleep(kSpinPollMs);
    }
}

bool TakeSpinWithin(TraceWriterBlock* block, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!TryTakeSpin(block)) {
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(kSpinPollMs);
    }
    return true;
}

void ReleaseSpin(TraceWriterBlock* block) {
    InterlockedDecrement(&block->spin);
}

// A view of the shared block; invalid when it cannot be mapped.
CUniqueMappedView MapBlock(HANDLE mapping) {
    return CUniqueMappedView(
        MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TraceWriterBlock)));
}

TraceWriterBlock* BlockOf(const CUniqueMappedView& view) {
    return static_cast<TraceWriterBlock*>(view.Get());
}

// The writer in the block, created there on first use, with one more reference for the
// caller; null when it cannot be created.
TraceWriter* TakeWriterReference(TraceWriterBlock* block, const WCHAR* path) {
    TakeSpin(block);
    if (block->writer == nullptr) {
        block->writer = CreateTraceWriter(path);
    }
    TraceWriter* writer = block->writer;
    if (writer != nullptr) {
        // Counted before the spin is released, so a module closing under the spin cannot free the
        // writer between the lookup here and the count.
        InterlockedIncrement(&writer->references);
    }
    ReleaseSpin(block);
    return writer;
}

} // namespace

bool FormatTraceBlockName(const WCHAR* path, int number, char* out, size_t outSize) {
    std::string narrowPath;
    const HRESULT converted = CallAtComBoundary([&] {
        narrowPath = WideToAnsiOrThrow(path);
        return S_OK;
    });
    // The path part has room for MAX_PATH characters of two bytes.
    if (path == nullptr || FAILED(converted) || narrowPath.size() >= MAX_PATH * 2) {
        return false;
    }
    CBuffer name;
    if (FAILED(name.Format("%08X.%d.%s", static_cast<unsigned>(GetCurrentProcessId()), number,
                           narrowPath.c_str())) ||
        static_cast<size_t>(name.GetLength()) > outSize) {
        return false;
    }
    memcpy(out, name.GetData(), static_cast<size_t>(name.GetLength()));
    // Windows reads a backslash in an object name as a namespace separator, so a path could not
    // serve as the name unchanged.
    for (char* c = out; *c != '\0'; ++c) {
        if (*c == '\\') {
            *c = '/';
        }
    }
    return true;
}

TraceWriter* AcquireTraceWriter(TraceChannel& channel, const WCHAR* path, int number) {
    if (TraceWriter* writer = channel.writer) {
        return writer;
    }
    if (channel.closed) {
        return nullptr;
    }
    CAutoLock lock(&channel.lock);
    // Looked at again under the lock, because another thread may have acquired the writer or shut
    // the channel down since the unlocked checks.
    if (channel.writer != nullptr || channel.closed) {
        return channel.writer;
    }
    char name[MAX_PATH * 2 + 32];
    if (!FormatTraceBlockName(path, number, name, sizeof(name))) {
        return nullptr;
    }
    // An existing block of this name is opened; a new one starts zeroed, which already means no
    // writer and a free spin.
    CUniqueFileMapping mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                  sizeof(TraceWriterBlock), name));
    if (!mapping) {
        return nullptr;
    }
    TraceWriter* writer = nullptr;
    {
        CUniqueMappedView view = MapBlock(mapping.Get());
        if (!view) {
            return nullptr;
        }
        writer = TakeWriterReference(BlockOf(view), path);
    }
    if (writer == nullptr) {
        return nullptr;
    }
    // Stored only on success; on the earlier returns the local handle closes itself. From here it
    // keeps the block alive after the view is unmapped.
    channel.mapping = std::move(mapping);
    channel.writer = writer;
    return writer;
}

void CloseTraceChannel(TraceChannel& channel) {
    CAutoLock lock(&channel.lock);
    if (!channel.mapping) {
        return;
    }
    if (TraceWriter* writer = channel.writer) {
        // Cleared first: a trace call from now on waits for the lock and acquires afresh.
        channel.writer = nullptr;
        if (CUniqueMappedView view = MapBlock(channel.mapping.Get())) {
            TraceWriterBlock* block = BlockOf(view);
            const bool spinTaken = TakeSpinWithin(block, kCloseSpinWaitMs);
            // At zero the writer may be freed, so only its address is compared, and the block is
            // cleared for the next module to create a new one.
            if (ReleaseTraceWriter(writer) == 0 && block->writer == writer) {
                block->writer = nullptr;
            }
            // After a timeout the count is not ours to lower.
            if (spinTaken) {
                ReleaseSpin(block);
            }
        } else {
            ReleaseTraceWriter(writer);
        }
    }
    channel.mapping.Reset();
}

TraceChannel& GetModuleTraceChannel() {
    return g_moduleChannel;
}

void CloseModuleTraceChannel() {
    CloseTraceChannel(g_moduleChannel);
}

void ShutdownModuleTrace() {
    // Set before closing, so a thread waiting for the channel lock finds it and gets no new
    // writer.
    InterlockedExchange(&g_moduleChannel.closed, 1);
    CloseTraceChannel(g_moduleChannel);
}
