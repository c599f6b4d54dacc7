#pragma once
#include <objidl.h>
#include <wrl/client.h>

#include <vector>

#include "persist/PersistenceTypes.h"

// Saves and loads a settings owner through the medium that the operation names. Each
// operation builds its back end, runs the owner's Serialize once and returns S_OK or the
// first failure; nothing else is kept between operations.
class CQKPersistenceImpl {
public:
    CQKPersistenceImpl() = default;
    virtual ~CQKPersistenceImpl() = default;
    CQKPersistenceImpl(const CQKPersistenceImpl&) = delete;
    CQKPersistenceImpl& operator=(const CQKPersistenceImpl&) = delete;

    // A binary file holding the stream form.
    virtual HRESULT SaveFile(const wchar_t* path, IQKSerializable* owner);
    virtual HRESULT LoadFile(const wchar_t* path, IQKSerializable* owner);
    // One section of an INI file.
    virtual HRESULT SaveIni(const char* fileName, const char* sectionName, IQKSerializable* owner);
    virtual HRESULT LoadIni(const char* fileName, const char* sectionName, IQKSerializable* owner);
    // An XML document with the values under a "PARAMETERS" element.
    virtual HRESULT SaveXml(const char* fileName, const char* title, IQKSerializable* owner);
    virtual HRESULT LoadXml(const char* fileName, const char* title, IQKSerializable* owner);
    // One REG_BINARY value holding the stream form.
    virtual HRESULT SaveRegBinary(HKEY root, const char* subkey, const char* valueName,
                                  IQKSerializable* owner);
    virtual HRESULT LoadRegBinary(HKEY root, const char* subkey, const char* valueName,
                                  IQKSerializable* owner);
    // One readable registry value per name.
    virtual HRESULT SaveRegReadable(HKEY root, const char* subkey, IQKSerializable* owner);
    virtual HRESULT LoadRegReadable(HKEY root, const char* subkey, IQKSerializable* owner);
    // The caller's memory in the stream form; it must hold GetSize bytes.
    virtual HRESULT LoadMemory(const BYTE* buffer, IQKSerializable* owner);
    virtual HRESULT SaveMemory(BYTE* buffer, IQKSerializable* owner);
    // A COM stream, from its current position.
    virtual HRESULT SaveStream(IStream* stream, IQKSerializable* owner);
    virtual HRESULT LoadStream(IStream* stream, IQKSerializable* owner);

    // Bytes that the owner's values occupy in the stream form now; 0 when not measurable.
    ULONGLONG GetSize(IQKSerializable* owner);

private:
    // Runs the owner once over a back end that starts with no references.
    HRESULT RunOwner(IQKPersistence* backEnd, ArchiveDirection direction, IQKSerializable* owner);
    // The owner's stream form, saved once into a new memory stream and rewound.
    Microsoft::WRL::ComPtr<IStream> SaveToNewMemoryStream(IQKSerializable* owner);
    // The owner's stream form as a block of exactly its measured length.
    HRESULT SaveToBlock(IQKSerializable* owner, std::vector<BYTE>* block);
    HRESULT LoadFromBlock(const BYTE* block, ULONG length, IQKSerializable* owner);

    BYTE m_version = 0;
};
