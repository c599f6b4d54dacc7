/*
 * Moves COM task allocations onto blocks that end at an inaccessible page. The spy lets the
 * platform allocate as usual, then hands the caller a guarded block instead and records the pair
 * in a map. Frees, reallocations and size queries look the pointer up there and give the platform
 * back its own block. Registration covers the whole process, while a per-thread depth counter
 * decides whether new allocations are guarded.
 */
#include "support/GuardedTaskMemory.h"

#include <objbase.h>

#include <cstring>
#include <map>
#include <mutex>

GuardedBlock::GuardedBlock(size_t size) : m_size(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up to whole pages and adds one for the guard. With 4096-byte pages, a size of 100
    // gives one data page, the guard at offset 4096 and the data at offset 3996. A size of 0 gives
    // no data page, and the data pointer is the guard page itself.
    const size_t dataPages = (size + page - 1) / page;
    m_pages =
        VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (m_pages == nullptr) {
        m_size = 0;
        return;
    }
    BYTE* guard = static_cast<BYTE*>(m_pages) + dataPages * page;
    DWORD oldProtection = 0;
    VirtualProtect(guard, page, PAGE_NOACCESS, &oldProtection);
    m_data = guard - size;
}

GuardedBlock::~GuardedBlock() {
    if (m_pages != nullptr) {
        VirtualFree(m_pages, 0, MEM_RELEASE);
    }
}

namespace {

// One guarded block stands in for each spied allocation; the platform's own block of the
// same size is kept as the token it frees.
class GuardPageSpy : public IMallocSpy {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A static object: never deleted.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // PostAlloc isn't told the size, so it is kept here for the second half of the pair, which
    // runs on the same thread.
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T request) override {
        t_pending = request;
        return request;
    }
    STDMETHODIMP_(void*) PostAlloc(void* actual) override {
        // Outside a scope the platform's block goes to the caller unchanged, although the spy
        // stays registered.
        if (actual == nullptr || t_depth == 0) {
            return actual;
        }
        return Guard(actual, t_pending, nullptr, 0);
    }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL) override { return Release(request); }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    // The platform reallocates its own block, which never held the caller's data. The guarded
    // block therefore leaves the map but stays alive until PostRealloc has copied from it.
    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override {
        std::lock_guard<std::mutex> lock(m_lock);
        t_reallocSource = nullptr;
        auto found = m_blocks.find(request);
        if (found == m_blocks.end()) {
            *newRequest = request;
        } else {
            *newRequest = found->second.actual;
            t_reallocSource = found->second.block;
            m_blocks.erase(found);
        }
        t_pending = size;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override {
        GuardedBlock* source = t_reallocSource;
        t_reallocSource = nullptr;
        // The old block was not a guarded one, so the platform has already moved its contents and
        // the result stays unguarded, even inside a scope.
        if (source == nullptr) {
            return actual;
        }
        void* result = actual;
        if (actual != nullptr) {
            result = Guard(actual, t_pending, source->Data(), source->Size());
        }
        delete source;
        return result;
    }
    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return Actual(request); }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return Actual(request); }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

    static thread_local int t_depth;
    long guarded = 0;

private:
    // Ties the platform's block to the guarded one that replaced it. The entry owns `block` until
    // a free or a reallocation takes it out of the map.
    struct Entry {
        void* actual;
        GuardedBlock* block;
    };

    void* Guard(void* actual, size_t size, const BYTE* keep, size_t keepSize) {
        auto* block = new GuardedBlock(size);
        if (block->Data() == nullptr && size != 0) {
            delete block;
            return actual;
        }
        if (keep != nullptr) {
            // Copies the smaller of the two sizes: 40 bytes both when 100 shrinks to 40 and when
            // 40 grows to 100.
            std::memcpy(block->Data(), keep, keepSize < size ? keepSize : size);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_blocks[block->Data()] = {actual, block};
        ++guarded;
        return block->Data();
    }
    // Doesn't look at the depth counter, so a guarded block can be freed after its scope has ended
    // or on another thread. Pointers not in the map pass through as they are.
    void* Release(void* request) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_blocks.find(request);
        if (found == m_blocks.end()) {
            return request;
        }
        void* actual = found->second.actual;
        delete found->second.block;
        m_blocks.erase(found);
        return actual;
    }
    void* Actual(void* request) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_blocks.find(request);
        return found == m_blocks.end() ? request : found->second.actual;
    }

    // Guards m_blocks, which is shared by all threads that use task memory. The map's own nodes
    // come from operator new, so changing it under the lock doesn't call back into the spy.
    std::mutex m_lock;
    std::map<void*, Entry> m_blocks;
    static thread_local SIZE_T t_pending;
    static thread_local GuardedBlock* t_reallocSource;
};

thread_local int GuardPageSpy::t_depth = 0;
thread_local SIZE_T GuardPageSpy::t_pending = 0;
thread_local GuardedBlock* GuardPageSpy::t_reallocSource = nullptr;

GuardPageSpy g_spy;
std::once_flag g_registered;
bool g_registeredOk = false;

} // namespace

GuardedTaskMemoryScope::GuardedTaskMemoryScope() {
    // Registered once for the process and kept: blocks outlive the scopes that made them.
    std::call_once(g_registered, [] { g_registeredOk = SUCCEEDED(CoRegisterMallocSpy(&g_spy)); });
    m_active = g_registeredOk;
    if (m_active) {
        // A counter rather than a flag lets scopes nest: the end of an inner one goes from 2 to 1
        // and guarding continues. A scope must end on the thread that began it, as the counter is
        // per thread.
        ++GuardPageSpy::t_depth;
    }
}

GuardedTaskMemoryScope::~GuardedTaskMemoryScope() {
    if (m_active) {
        --GuardPageSpy::t_depth;
    }
}

long GuardedTaskMemoryScope::GuardedAllocations() {
    return g_spy.guarded;
}
