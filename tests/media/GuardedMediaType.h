#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

// A media type whose format block ends exactly where a PAGE_NOACCESS page begins, so a read
// of even one byte past cbFormat faults.
class GuardedMediaType {
public:
    GuardedMediaType(const GUID& majorType, const GUID& subtype, const GUID& formatType,
                     const std::vector<BYTE>& block);
    ~GuardedMediaType();
    GuardedMediaType(const GuardedMediaType&) = delete;
    GuardedMediaType& operator=(const GuardedMediaType&) = delete;

    AM_MEDIA_TYPE& Type() { return m_type; }
    const AM_MEDIA_TYPE* Get() const { return &m_type; }
    BYTE* Block() { return m_type.pbFormat; }

private:
    AM_MEDIA_TYPE m_type = {};
    void* m_pages = nullptr;
};
