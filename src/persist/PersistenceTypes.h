#pragma once
#include <windows.h>
#include <wtypes.h>

// How a value is represented on a medium.
enum PersistKind : LONG {
    PERSIST_VALUE = 0,  // a scalar of an OLE Automation VARTYPE, at most 8 bytes
    PERSIST_STRING = 1, // a zero-terminated 8-bit string in the thread's ANSI code page
    PERSIST_BINARY = 2, // an opaque block of bytes
};

enum ArchiveDirection : LONG {
    ARCHIVE_SAVE = 0,
    ARCHIVE_LOAD = 1,
};

// Reference counting of the back ends.
struct IRefCount {
    virtual LONG AddRef() = 0;
    virtual LONG Release() = 0;

protected:
    ~IRefCount() = default;
};

// One back end, bound to one medium, serving one direction.
struct IQKPersistence : IRefCount {
    virtual HRESULT Read(void* data, LONG size, const char* name, PersistKind kind, DWORD vt) = 0;
    virtual HRESULT Write(const void* data, LONG size, const char* name, PersistKind kind,
                          DWORD vt) = 0;
    virtual ~IQKPersistence() = default;
};

// What a settings owner receives: the direction and the back end to read from or write to.
class CQKArchive {
public:
    CQKArchive(IQKPersistence* persistence, LONG direction, BYTE version)
        : Version(version), Direction(direction), Persistence(persistence) {
        if (Persistence != nullptr) {
            Persistence->AddRef();
        }
    }
    virtual ~CQKArchive() {
        if (Persistence != nullptr) {
            Persistence->Release();
        }
    }
    CQKArchive(const CQKArchive&) = delete;
    CQKArchive& operator=(const CQKArchive&) = delete;

    const BYTE Version;
    const LONG Direction;
    IQKPersistence* const Persistence;
};

// Implemented by the owner of a set of settings: visits its values in one fixed order,
// calling Read when loading and Write when saving, and returns the first failure.
struct IQKSerializable {
    virtual HRESULT Serialize(CQKArchive* archive) = 0;

protected:
    ~IQKSerializable() = default;
};

// IRefCount for a back end; the object deletes itself when the count returns to 0.
template <class TInterface> class CRefCountImpl : public TInterface {
public:
    LONG AddRef() override { return InterlockedIncrement(&m_refCount); }
    LONG Release() override {
        const LONG count = InterlockedDecrement(&m_refCount);
        if (count == 0) {
            delete this;
        }
        return count;
    }

protected:
    CRefCountImpl() = default;
    CRefCountImpl(const CRefCountImpl&) = delete;
    CRefCountImpl& operator=(const CRefCountImpl&) = delete;

private:
    volatile LONG m_refCount = 0;
};
