#pragma once
#include <objidl.h>
#include <wrl/client.h>

#include "persist/PersistenceTypes.h"

// Values one after another in a COM stream, from its current position: the raw bytes of
// each value, strings as a 0xFFFFFFFF marker, a count of UTF-16 units and the units.
class CQKStreamPersistence : public CRefCountImpl<IQKPersistence> {
public:
    explicit CQKStreamPersistence(IStream* stream) : m_stream(stream) {}

    HRESULT Read(void* data, LONG size, const char* name, PersistKind kind, DWORD vt) override;
    HRESULT Write(const void* data, LONG size, const char* name, PersistKind kind,
                  DWORD vt) override;

private:
    HRESULT ReadString(char* data, LONG size);
    HRESULT WriteString(const char* text);

    Microsoft::WRL::ComPtr<IStream> m_stream;
};
