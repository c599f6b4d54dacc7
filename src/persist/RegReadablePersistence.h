#pragma once
#include <string>

#include "persist/PersistenceTypes.h"

// One registry value per name under root\subkey: values and strings as readable REG_SZ
// texts, blocks as REG_BINARY. A save leaves values of other names in place.
class CQKRegReadablePersistence : public CRefCountImpl<IQKPersistence> {
public:
    CQKRegReadablePersistence(HKEY root, const char* subkey) : m_root(root), m_subkey(subkey) {}

    HRESULT Read(void* data, LONG size, const char* name, PersistKind kind, DWORD vt) override;
    HRESULT Write(const void* data, LONG size, const char* name, PersistKind kind,
                  DWORD vt) override;

private:
    HRESULT ReadValue(void* data, LONG size, const char* name, PersistKind kind, DWORD vt);
    HRESULT WriteValue(const void* data, LONG size, const char* name, PersistKind kind, DWORD vt);

    const HKEY m_root; // a predefined root; never closed here
    const std::string m_subkey;
};
