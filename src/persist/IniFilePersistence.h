#pragma once
#include <string>

#include "persist/PersistenceTypes.h"

// One section of an INI file, one name=text line per value. The first write of a save
// empties the section, so a save leaves exactly the keys it wrote.
class CQKIniFilePersistence : public CRefCountImpl<IQKPersistence> {
public:
    CQKIniFilePersistence(const char* fileName, const char* sectionName);

    HRESULT Read(void* data, LONG size, const char* name, PersistKind kind, DWORD vt) override;
    HRESULT Write(const void* data, LONG size, const char* name, PersistKind kind,
                  DWORD vt) override;

private:
    HRESULT ReadValue(void* data, LONG size, const char* name, PersistKind kind, DWORD vt);
    HRESULT WriteValue(const void* data, LONG size, const char* name, PersistKind kind, DWORD vt);

    const std::string m_fileName;
    const std::string m_sectionName;
    bool m_firstWritePending = true;
};
