/*
 * Places a copy of the format block at the very end of writable pages and turns the page behind it
 * into the guard. The destructor releases all pages together.
 */
#include "media/GuardedMediaType.h"

#include <cstring>
#include <stdexcept>

GuardedMediaType::GuardedMediaType(const GUID& majorType, const GUID& subtype,
                                   const GUID& formatType, const std::vector<BYTE>& block) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const SIZE_T page = info.dwPageSize;
    // Rounds up and adds a spare page: with 4096-byte pages, 5000 bytes take 2 + 1 = 3, and an
    // empty block still gets one writable page before the guard.
    const SIZE_T dataPages = (block.size() + page - 1) / page + 1;
    m_pages =
        VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD oldProtection = 0;
    BYTE* guard = static_cast<BYTE*>(m_pages) + dataPages * page;
    if (m_pages == nullptr || !VirtualProtect(guard, page, PAGE_NOACCESS, &oldProtection)) {
        throw std::runtime_error("guard page");
    }
    m_type.majortype = majorType;
    m_type.subtype = subtype;
    m_type.formattype = formatType;
    m_type.bFixedSizeSamples = FALSE;
    m_type.bTemporalCompression = FALSE;
    m_type.cbFormat = static_cast<ULONG>(block.size());
    // Even an empty block points at the guard page.
    m_type.pbFormat = guard - block.size();
    if (!block.empty()) {
        std::memcpy(m_type.pbFormat, block.data(), block.size());
    }
}

GuardedMediaType::~GuardedMediaType() {
    VirtualFree(m_pages, 0, MEM_RELEASE);
}
