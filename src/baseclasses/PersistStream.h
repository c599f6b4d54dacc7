#pragma once
#include <windows.h>
#include <objidl.h>

// IPersistStream for an object that writes its settings after a version field.
//
// Not a COM object of its own: the owner derives from its COM base and from this class,
// supplies QueryInterface, AddRef and Release (DECLARE_IUNKNOWN) and answers
// IID_IPersistStream with static_cast<IPersistStream*>(this) in its own query.
//
// Stream form: the software version as twelve UTF-16 characters ("%011d " of it, 24 bytes),
// then whatever WriteToStream writes.
class CPersistStream : public IPersistStream {
public:
    // The identity is the owner's, so the outer unknown is not needed here; the signature
    // matches the owner's other bases.
    CPersistStream(IUnknown* outer, HRESULT* phr);
    virtual ~CPersistStream() = default;
    CPersistStream(const CPersistStream&) = delete;
    CPersistStream& operator=(const CPersistStream&) = delete;

    // Size of the version field in bytes.
    static constexpr ULONG kVersionFieldBytes = 24;

    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

    // Marks the settings as changed (or not) since the last Load or Save.
    HRESULT SetDirty(BOOL dirty);

protected:
    // The class id that GetClassID answers; clsid is never null here.
    virtual HRESULT GetPersistClassID(CLSID* clsid) = 0;
    // Writes and reads the owner's data after the version field.
    virtual HRESULT WriteToStream(IStream* stream);
    virtual HRESULT ReadFromStream(IStream* stream);
    // Bytes the owner's data needs at most.
    virtual int SizeMax();
    // Version written into the version field.
    virtual DWORD GetSoftwareVersion();

    // The version read by the last Load, for ReadFromStream to branch on.
    DWORD GetFileVersion() const { return m_fileVersion; }

    BOOL m_fDirty = FALSE;

private:
    DWORD m_fileVersion = 0;
};
